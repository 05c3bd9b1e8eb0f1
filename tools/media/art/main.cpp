// Draws the program's pictures and icons into a folder (default resources/media/pictures).
// The output is committed; run this only to change a picture:
//   build/default/tools-media/kestrelon-media-art resources/media/pictures
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "bubble.h"
#include "config_pictures.h"
#include "icons.h"
#include "live_update.h"
#include "pictures.h"

namespace {

// Writes the image as a PNG at quality 100 into the folder; on failure it prints the path to
// stderr and returns false instead of stopping, so the caller can go on with the rest.
bool Save(const QDir& folder, const QString& name, const QImage& image) {
  const QString path = folder.filePath(name);
  if (image.save(path, "PNG", 100)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set before QGuiApplication is built, so the tool runs without a
  // display; the application object is needed for the fonts used by the pictures' text.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString target =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/media/pictures");
  QDir folder;
  // mkpath creates every missing parent folder; if that fails, nothing is drawn and the exit
  // status is 1.
  if (!folder.mkpath(target)) return 1;
  folder.setPath(target);
  using namespace kestrelon::art;
  // Results are combined with &= so every picture is still attempted after a failure, and any
  // single failure makes the exit status 1.
  bool ok = true;
  ok &= Save(folder, "splash.png", SplashPicture());
  ok &= Save(folder, "splash_mask.png", SplashMask());
  ok &= Save(folder, "panel_scan.png", PanelPicture());
  ok &= Save(folder, "panel_scan_mask.png", PanelMask());
  ok &= Save(folder, "pic_scan.png", StatusPictureImage(StatusPicture::Scan));
  ok &= Save(folder, "pic_runtime.png", StatusPictureImage(StatusPicture::Runtime));
  ok &= Save(folder, "pic_archiv.png", StatusPictureImage(StatusPicture::Archive));
  ok &= Save(folder, "drop_target.png", DropTarget());
  ok &= Save(folder, "warning.png", WarningSign());
  ok &= Save(folder, "bubble.png", BubblePicture());
  ok &= Save(folder, "bubble_mask.png", BubbleMask());
  ok &= Save(folder, "assistant.png", AssistantCloseUp());
  ok &= Save(folder, "bubble_button.png", BubbleButton());
  ok &= Save(folder, "assistant_calm.png", AssistantPortrait());
  ok &= Save(folder, "panel_cfg.png", ConfigPanelPicture());
  ok &= Save(folder, "state_none.png", TreeStateImage(TreeState::None));
  ok &= Save(folder, "state_some.png", TreeStateImage(TreeState::Some));
  ok &= Save(folder, "state_all.png", TreeStateImage(TreeState::All));
  ok &= Save(folder, "web_home.png", WebPageImage(WebPicture::Homepage));
  ok &= Save(folder, "web_forum.png", WebPageImage(WebPicture::Forum));
  ok &= Save(folder, "about.png", AboutPicture());
  ok &= Save(folder, "update_banner.png", UpdateBanner());
  ok &= Save(folder, "update_download.png", UpdateDownload());
  ok &= Save(folder, "update_globe.png", UpdateGlobe());
  ok &= Save(folder, "update_button.png", UpdateButton());
  // The program icon is written once per listed size, from kestrelon_16.png to kestrelon_64.png.
  for (int size : {16, 22, 32, 48, 64}) {
    ok &= Save(folder, QString("kestrelon_%1.png").arg(size), ProgramIcon(size));
  }
  for (int number = 1; number <= MenuIconCount; ++number) {
    for (int size : {16, 32}) {
      // The number is padded to two digits, so icon 3 at 16 pixels becomes menu_03_16.png.
      ok &= Save(folder, QString("menu_%1_%2.png").arg(number, 2, 10, QChar('0')).arg(size),
                 MenuIcon(number, size));
    }
  }
  return ok ? 0 : 1;
}
