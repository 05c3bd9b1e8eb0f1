// Stand-ins for what the menu engine asks of the platform, with exact numbers: every display
// character is 10 pixels wide in the menu fonts, lines are 13 pixels high (11 in the title
// font); a sidebar character is as wide as its font's pixel height and a sidebar line 3 taller.
#ifndef KESTRELON_TESTS_UI_MENU_FAKES_H
#define KESTRELON_TESTS_UI_MENU_FAKES_H

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/menu/menu_platform.h"

namespace kestrelon::ui::testing {

inline constexpr int32_t CharWidth = 10;
inline constexpr int32_t MenuLineHeight = 13;
inline constexpr int32_t TitleLineHeight = 11;

class FakeMeasurer : public TextMeasurer {
 public:
  TextExtent MenuText(MenuFontKind font, std::string_view text) override {
    menuCalls.emplace_back(text);
    int32_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" is one "&", "&x" is "x"
      ++chars;
    }
    return {chars * CharWidth, font == MenuFontKind::Title ? TitleLineHeight : MenuLineHeight};
  }
  TextExtent SidebarText(const SidebarFont& font, std::string_view text) override {
    sidebarCalls.emplace_back(font.pixelHeight, std::string(text));
    int32_t longest = 0;
    int32_t lines = 0;
    for (std::size_t from = 0;; ++lines) {
      const std::size_t end = text.find("\r\n", from);
      const std::string_view line = text.substr(from, end == text.npos ? text.npos : end - from);
      int32_t chars = 0;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++chars;  // UTF-8 lead bytes
      }
      longest = std::max(longest, chars * font.pixelHeight);
      if (end == text.npos) break;
      from = end + 2;
    }
    return {longest, (lines + 1) * (font.pixelHeight + 3)};
  }
  double TwipsPerPixelY() const override { return 15.0; }

  std::vector<std::string> menuCalls;
  std::vector<std::pair<int32_t, std::string>> sidebarCalls;
};

// A popup's items; SetOwnerDrawn records what the engine writes back.
class FakePopup : public PopupItems {
 public:
  explicit FakePopup(std::vector<std::string> captions) {
    for (auto& caption : captions) Add(std::move(caption));
  }
  void Add(std::string caption, int32_t id = 0, bool separator = false) {
    items.push_back(
        {id ? id : static_cast<int32_t>(items.size()) + 1, std::move(caption), separator});
    ownerDrawn.push_back(Untouched);
  }
  int32_t Count() const override { return static_cast<int32_t>(items.size()); }
  PopupItem At(int32_t position) const override { return items.at(std::size_t(position)); }
  void SetOwnerDrawn(int32_t position, bool separator) override {
    ownerDrawn.at(std::size_t(position)) = separator ? DrawnSeparator : DrawnItem;
  }

  enum Mark { Untouched, DrawnItem, DrawnSeparator };
  std::vector<PopupItem> items;
  std::vector<Mark> ownerDrawn;
};

class FakeImages : public MenuImages {
 public:
  explicit FakeImages(int32_t count) : count_(count) {}
  int32_t Count() const override { return count_; }
  PictureKind Kind(int32_t) const override { return PictureKind::Icon; }

 private:
  int32_t count_;
};

// A window with named menu controls and picture controls.
class FakeHost : public MenuHost {
 public:
  bool ReapplyControlCaption(std::string_view name) override {
    reapplied.emplace_back(name);
    return true;
  }
  std::optional<SidebarPicture> ControlPicture(std::string_view name) override {
    auto found = pictures.find(std::string(name));
    if (found == pictures.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::string> reapplied;
  std::map<std::string, SidebarPicture> pictures;
};

}  // namespace kestrelon::ui::testing

#endif
