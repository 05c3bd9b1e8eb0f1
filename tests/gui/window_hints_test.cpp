// What each window says to the window manager, read from the X server as a window manager
// reads it: its type, its Motif hints (which boxes and actions it asks for), whether it is
// fixed in size, and whose dialog it is. Runs on a real X display (Xvfb), never offscreen.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/frm_check.h"
#include "app/gui/panel_scan.h"
#include "app/gui/qt_services.h"
#include "app/gui/report_html.h"
#include "app/gui/scan_commands.h"
#include "config/live_update/frm_update.h"
#include "config/panel_cfg.h"
#include "gui_test_support.h"

namespace kestrelon::gui {
namespace {

// The Motif hints' bits (the hints' long-standing layout: flags, functions, decorations, ...).
constexpr uint32_t HintsFunctions = 1;
constexpr uint32_t HintsDecorations = 2;
constexpr uint32_t AllBit = 1;  // "everything but the bits given"
constexpr uint32_t FunctionMinimise = 8;
constexpr uint32_t FunctionMaximise = 16;
constexpr uint32_t FunctionClose = 32;
constexpr uint32_t DecorationTitle = 8;
constexpr uint32_t DecorationMinimise = 32;
constexpr uint32_t DecorationMaximise = 64;
constexpr uint32_t NormalHintsMinSize = 16;
constexpr uint32_t NormalHintsMaxSize = 32;

// A connection of its own, as a window manager has.
class Display {
 public:
  Display() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~Display() { xcb_disconnect(connection_); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool Usable() const { return xcb_connection_has_error(connection_) == 0; }

  xcb_atom_t Atom(const std::string& name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 1, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  std::string Name(xcb_atom_t atom) {
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr),
        &std::free);
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
  }

  // The 32-bit values of a property of `window`; empty when it has none.
  std::vector<uint32_t> Property(xcb_window_t window, xcb_atom_t property) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
  }

 private:
  xcb_connection_t* connection_;
};

// What one window says about itself.
struct Said {
  std::vector<std::string> types;  // _NET_WM_WINDOW_TYPE, the preferred first
  std::vector<uint32_t> motif;     // _MOTIF_WM_HINTS
  std::vector<uint32_t> normal;    // WM_NORMAL_HINTS
  uint32_t transientFor = 0;       // WM_TRANSIENT_FOR, or 0

  bool Frameless() const {
    return motif.size() >= 3 && (motif[0] & HintsDecorations) && motif[2] == 0;
  }
  // Whether the Motif hints leave `bit` of the functions (field 1) or decorations (field 2) on.
  bool Offers(size_t field, uint32_t flag, uint32_t bit) const {
    if (motif.size() < 3 || !(motif[0] & flag)) return true;  // not restricted
    const uint32_t given = motif[field];
    return (given & AllBit) ? !(given & bit) : (given & bit) != 0;
  }
  bool Function(uint32_t bit) const { return Offers(1, HintsFunctions, bit); }
  bool Decoration(uint32_t bit) const { return Offers(2, HintsDecorations, bit); }
  bool FixedSize() const {
    // flags, x, y, width, height, min width, min height, max width, max height, ...
    return normal.size() >= 9 && (normal[0] & NormalHintsMinSize) &&
           (normal[0] & NormalHintsMaxSize) && normal[5] == normal[7] && normal[6] == normal[8];
  }
};

Said Read(Display& display, const QWidget& window) {
  const auto id = static_cast<xcb_window_t>(window.winId());
  Said said;
  for (uint32_t atom : display.Property(id, display.Atom("_NET_WM_WINDOW_TYPE")))
    said.types.push_back(display.Name(atom));
  said.motif = display.Property(id, display.Atom("_MOTIF_WM_HINTS"));
  said.normal = display.Property(id, XCB_ATOM_WM_NORMAL_HINTS);
  const std::vector<uint32_t> owner = display.Property(id, XCB_ATOM_WM_TRANSIENT_FOR);
  if (!owner.empty()) said.transientFor = owner[0];
  return said;
}

enum class Kind {
  FixedTool,         // utility window: title, close box, no minimise or maximise, fixed size
  Dialog,            // dialog: title and close box only, owned by the window it interrupts
  DialogWithoutBox,  // dialog: title only (closed by its own buttons), owned likewise
  Resizable,         // ordinary window: title, maximise and close, no minimise
  Frameless,         // shaped, drawn by itself
};

// Hands a window that is shown to the reader; an owned window comes with its owner.
using Reader = std::function<void(QWidget& window, QWidget* owner)>;

struct HintsCase {
  const char* name;
  std::function<void(const Reader& read)> open;
  Kind kind;
};

void PrintTo(const HintsCase& row, std::ostream* out) { *out << row.name; }

QWidget* Shown(QWidget* window) {
  EXPECT_NE(window, nullptr);
  if (window) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  return window;
}

// An owner the user works in: shown and active.
QWidget* Active(QWidget* window) {
  Shown(window);
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  return window;
}

// Reads the modal window once it is up, then lets `finish` end it.
void WhenModalUp(QWidget* owner, const Reader& read, std::function<void(QWidget&)> finish) {
  QTimer::singleShot(0, owner, [owner, read, finish] {
    QWidget* modal = QApplication::activeModalWidget();
    EXPECT_NE(modal, nullptr);
    if (!modal) return;
    Shown(modal);
    read(*modal, owner);
    finish(*modal);
  });
}

const HintsCase HintsCases[] = {
    {"ConfigurationPanel",
     [](const Reader& read) { read(*Shown(config::PanelCfg::ShowPanel()), nullptr); },
     Kind::FixedTool},
    {"LiveUpdate",
     [](const Reader& read) { read(*Shown(live_update::frmUpdate::ShowWindow()), nullptr); },
     Kind::FixedTool},
    {"DragWindow", [](const Reader& read) { read(*Shown(frmCheck::ShowWindow()), nullptr); },
     Kind::FixedTool},
    // A finding of a drop: the dialog belongs to the drop window, which stays on top.
    {"VirusDialog",
     [](const Reader& read) {
       QWidget* owner = Active(frmCheck::ShowWindow());
       WhenModalUp(owner, read,
                   [](QWidget& dialog) { dialog.findChild<QPushButton*>("Label6")->click(); });
       QtVirusDialog virusDialog;
       static_cast<void>(virusDialog.ShowModal(VirusDialogData{}));
     },
     Kind::DialogWithoutBox},
    // A message of the configuration panel (a save that failed, say).
    {"MessageBox",
     [](const Reader& read) {
       QWidget* owner = Active(config::PanelCfg::ShowPanel());
       WhenModalUp(owner, read, [](QWidget& box) { box.close(); });
       QtMessageBoxes messages;
       static_cast<void>(messages.Show("Something to say", "", MessageButtons::Ok));
     },
     Kind::Dialog},
    {"ReportViewer", [](const Reader& read) { read(*Shown(ReportHTML::ShowViewer()), nullptr); },
     Kind::Resizable},
    {"ScanPanel",
     [](const Reader& read) {
       StartCustomScan();
       read(*Shown(PanelScan::Instance()), nullptr);
     },
     Kind::Frameless},
};

class WindowHints : public ::testing::TestWithParam<HintsCase>, testing::WithRealEngine {
 protected:
  WindowHints() {
    testing::ResetProgramState();
    recorder.Install();
  }
  ~WindowHints() override {
    for (QWidget* window : QApplication::topLevelWidgets()) window->close();
    testing::Settle();
    ResetServices();
  }
  testing::Recorder recorder;
};

TEST_P(WindowHints, EachWindowSaysWhatItIsThroughItsFlagsAlone) {
  const HintsCase& row = GetParam();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "this test reads a real X display";
  Display display;
  ASSERT_TRUE(display.Usable());
  bool read = false;
  row.open([&](QWidget& window, QWidget* owner) {
    read = true;
    const Said said = Read(display, window);
    ASSERT_FALSE(said.types.empty()) << "no window type";
    for (const std::string& type : said.types)
      EXPECT_NE(type, "_NET_WM_WINDOW_TYPE_TOOLBAR") << "a toolbar loses its frame or close";
    const std::string& type = said.types.front();
    // A box is offered when both its action and its decoration are.
    const bool minimise = said.Function(FunctionMinimise) && said.Decoration(DecorationMinimise);
    const bool maximise = said.Function(FunctionMaximise) && said.Decoration(DecorationMaximise);
    const bool ordinary = std::find(said.types.begin(), said.types.end(),
                                    "_NET_WM_WINDOW_TYPE_NORMAL") != said.types.end();
    switch (row.kind) {
      case Kind::FixedTool:
        EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE_UTILITY");
        EXPECT_TRUE(said.Decoration(DecorationTitle));
        EXPECT_TRUE(said.Function(FunctionClose));
        EXPECT_FALSE(minimise || maximise);
        EXPECT_TRUE(said.FixedSize());
        break;
      case Kind::Dialog:
      case Kind::DialogWithoutBox:
        EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE_DIALOG");
        EXPECT_TRUE(said.Decoration(DecorationTitle));
        EXPECT_EQ(said.Function(FunctionClose), row.kind == Kind::Dialog);
        EXPECT_FALSE(minimise || maximise);
        EXPECT_TRUE(said.FixedSize());
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(said.transientFor, static_cast<uint32_t>(owner->winId()))
            << "not the dialog of the window it interrupts";
        EXPECT_EQ(window.parentWidget(), nullptr) << "it would wear its owner's style sheet";
        break;
      case Kind::Resizable:
        EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE_NORMAL");
        EXPECT_TRUE(said.Decoration(DecorationTitle));
        EXPECT_TRUE(said.Function(FunctionClose));
        EXPECT_TRUE(maximise);
        EXPECT_FALSE(minimise);
        EXPECT_FALSE(said.FixedSize());
        break;
      case Kind::Frameless:
        EXPECT_TRUE(ordinary);
        EXPECT_TRUE(said.Frameless());
        EXPECT_TRUE(said.Function(FunctionClose)) << "alt+F4 would not close it";
        EXPECT_TRUE(said.FixedSize());
        break;
    }
  });
  EXPECT_TRUE(read) << "the window was never shown";
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowHints, ::testing::ValuesIn(HintsCases),
                         [](const ::testing::TestParamInfo<HintsCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kestrelon::gui
