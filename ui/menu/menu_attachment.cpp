/*
 * Connects Qt windows to the process-wide MenuEngine. Each window gets a MenuHandle kept in a
 * dynamic property, created the first time SubclassMenus sees the window and reused after that.
 * WidgetMenuHost answers the engine by finding child QActions and QLabels by object name, and it
 * numbers sidebar pictures so that SidebarPixmap can hand them out later by handle. MenuIconList
 * serves icons by a 1-based index.
 */
#include "menu_attachment.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <map>
#include <string>

#include "menu_engine.h"
#include "qt_text.h"
#include "ui/meter/system_color.h"

namespace kestrelon::ui {

namespace {

// A window without this property reads as handle 0, because an invalid QVariant yields a default
// value.
constexpr char WindowHandleProperty[] = "kestrelonMenuWindow";

// The window's controls by name: its menu actions and its picture labels.
class WidgetMenuHost : public MenuHost {
 public:
  explicit WidgetMenuHost(QWidget& window) : window_(&window) {}

  // Gives false when the window is gone or has no action of that name; otherwise the action's text
  // is set again to itself.
  bool ReapplyControlCaption(std::string_view name) override {
    QAction* action = window_ ? window_->findChild<QAction*>(ToQString(name)) : nullptr;
    if (!action) return false;
    action->setText(action->text());
    return true;
  }

  std::optional<SidebarPicture> ControlPicture(std::string_view name) override {
    const QLabel* label = window_ ? window_->findChild<QLabel*>(ToQString(name)) : nullptr;
    if (!label) return std::nullopt;
    const QPixmap pixmap = label->pixmap();
    if (pixmap.isNull()) return std::nullopt;
    // One handle per control, its picture taken afresh at every build.
    auto [slot, added] = handles_.try_emplace(std::string(name), int32_t(pictures_.size()) + 1);
    if (added) pictures_.emplace_back();
    pictures_[std::size_t(slot->second - 1)] = pixmap;
    // The top-left pixel's color is passed to the engine together with the picture's size.
    const QColor corner = pixmap.toImage().pixelColor(0, 0);
    return SidebarPicture{
        slot->second, pixmap.width(), pixmap.height(),
        Rgb(uint8_t(corner.red()), uint8_t(corner.green()), uint8_t(corner.blue()))};
  }

  QPixmap Picture(int32_t handle) const {
    // A handle that was never given out yields a null pixmap.
    if (handle < 1 || handle > int32_t(pictures_.size())) return {};
    return pictures_[std::size_t(handle - 1)];
  }

 private:
  QPointer<QWidget> window_;
  std::map<std::string, int32_t> handles_;
  std::vector<QPixmap> pictures_;
};

}  // namespace

MenuIconList::MenuIconList(std::vector<QIcon> icons) : icons_(std::move(icons)) {}

PictureKind MenuIconList::Kind(int32_t index) const {
  const QPixmap pixmap = Pixmap(index);
  // A null or alpha-carrying pixmap counts as an icon; only an opaque one is a bitmap.
  return pixmap.isNull() || pixmap.hasAlphaChannel() ? PictureKind::Icon : PictureKind::Bitmap;
}

QPixmap MenuIconList::Pixmap(int32_t index) const {
  // Index 1 is the first icon, and every pixmap is produced at MenuIconSize square.
  if (index < 1 || index > Count()) return {};
  return icons_[std::size_t(index - 1)].pixmap(MenuIconSize, MenuIconSize);
}

MenuHandle WindowHandle(const QWidget& window) {
  return window.property(WindowHandleProperty).value<MenuHandle>();
}

void SubclassMenus(QWidget& window, const MenuIconList* images) {
  MenuHandle handle = WindowHandle(window);
  if (handle == 0) {
    handle = NewMenuHandle();
    window.setProperty(WindowHandleProperty, QVariant::fromValue(handle));
  }
  // The engine receives a fresh host on each call, while the window's handle stays the same.
  MenuEngine::Process().SubclassMenus(handle, images, std::make_unique<WidgetMenuHost>(window));
}

void UnsubclassMenus(QWidget& window) {
  // A window that was never subclassed has handle 0 and is skipped.
  if (MenuHandle handle = WindowHandle(window)) MenuEngine::Process().UnsubclassMenus(handle);
}

QPixmap SidebarPixmap(MenuHandle window, int32_t handle) {
  // The cast gives null when the engine holds no host for the window or the host is not a
  // WidgetMenuHost, and an empty pixmap is returned then.
  const auto* host = dynamic_cast<const WidgetMenuHost*>(MenuEngine::Process().Host(window));
  return host ? host->Picture(handle) : QPixmap();
}

}  // namespace kestrelon::ui
