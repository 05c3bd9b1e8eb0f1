/*
 * Builds and reads menu item captions in the mark-up. MakeItemCaption writes a "{IMG:n|...}"
 * prefix ahead of the text. ParseItemCaption strips that prefix, reads the icon, check state and
 * tip from it, then hands the rest to SplitShortcut to separate display text from shortcut.
 * ParseMenuItemCaption builds on that to sort out sidebar items and plain or titled separators.
 * All keyword matching ignores letter case through the markup_text helpers.
 */
#include "caption_markup.h"

#include <array>

#include "markup_text.h"

namespace kestrelon::ui {

namespace {

constexpr std::string_view ImagePrefix = "{IMG:";
constexpr std::string_view TipOption = "|TIP:";
constexpr std::string_view SidebarPrefix = "{SIDEBAR:";

// TrimBlanks removes only spaces, so a tab at either end stays.
void SetShortcut(ItemCaptionParts& parts, std::string_view text, std::string_view shortcut) {
  parts.text = std::string(TrimBlanks(text));
  parts.shortcut = std::string(TrimBlanks(shortcut));
}

// A shortcut written after a TAB, as a modifier combination, a function key or an editing key.
void SplitShortcut(std::string_view body, ItemCaptionParts& parts) {
  // An empty body leaves the text empty, which ParseMenuItemCaption treats as a separator.
  if (body.empty()) return;
  if (auto tab = body.find('\t'); tab != std::string_view::npos) {
    SetShortcut(parts, body.substr(0, tab), body.substr(tab + 1));
    return;
  }
  // The modifiers are tried in this fixed order, not by their position in the body. For example,
  // "Go Shift+Ctrl+X" finds CTRL first and splits into text "Go Shift+" and shortcut "Ctrl+X".
  for (std::string_view modifier : {"CTRL+", "SHIFT+", "ALT+"}) {
    if (auto at = FindNoCase(body, modifier); at != std::string_view::npos) {
      SetShortcut(parts, body.substr(0, at), body.substr(at));
      return;
    }
  }
  constexpr int FunctionKeys = 15;  // F1 to F15
  // No blank is needed before the key name. For "Help F11", F1 fails against the last two
  // characters "11", then F11 matches, giving text "Help" and shortcut "F11".
  for (int key = 1; key <= FunctionKeys; ++key) {
    std::string name = "F" + std::to_string(key);
    if (EndsWithNoCase(body, name)) {
      SetShortcut(parts, body.substr(0, body.size() - name.size()), name);
      return;
    }
  }
  for (std::string_view key : {" DEL", " INS", " HOME", " END", " PGUP", " PGDN"}) {
    if (EndsWithNoCase(body, key)) {
      // The editing key must follow a blank, and the +1 leaves that blank out of the shortcut:
      // "Cut DEL" gives shortcut "DEL".
      SetShortcut(parts, body.substr(0, body.size() - key.size()),
                  body.substr(body.size() - key.size() + 1));
      return;
    }
  }
  // With no shortcut found, the whole body becomes the text as it stands.
  parts.text = std::string(body);
}

}  // namespace

// Example: text "Scan", icon 4, checkState 1, isDefault true and tip "T" give
// "{IMG:4|Y|Default|TIP:T}Scan". The tip is written last and must contain no '}', because the
// parser ends the prefix at the first '}'.
std::string MakeItemCaption(std::string_view text, int16_t icon, int32_t checkState, bool isDefault,
                            std::string_view tip) {
  std::string caption =
      icon <= 0 ? std::string(ImagePrefix) + "0" : std::string(ImagePrefix) + std::to_string(icon);
  if (checkState == static_cast<int32_t>(IconCheckState::Checked)) caption += "|Y";
  if (checkState == static_cast<int32_t>(IconCheckState::Unchecked)) caption += "|N";
  if (isDefault) caption += "|Default";
  if (!tip.empty()) caption.append(TipOption).append(tip);
  caption += "}";
  caption.append(text);
  return caption;
}

int32_t GetCaptionIcon(std::string_view caption) {
  if (!ContainsNoCase(caption, ImagePrefix)) return 0;
  auto colon = caption.find(':');
  // The number is read after the first ':' anywhere in the caption, and "{IMG:" may sit anywhere
  // as well. Example: "{IMG:12|Y}Open" gives 12.
  return LeadingNumber(caption.substr(colon + 1));
}

ItemCaptionParts ParseItemCaption(std::string_view caption, int32_t imageCount) {
  ItemCaptionParts parts;
  std::string_view body = caption;
  auto close = caption.find('}');
  // The prefix counts only at the start of the caption, and only when some '}' closes it.
  if (StartsWithNoCase(caption, ImagePrefix) && close != std::string_view::npos) {
    std::string_view prefix = caption.substr(0, close + 1);
    body = caption.substr(close + 1);
    int32_t icon = LeadingNumber(prefix.substr(ImagePrefix.size()));
    // An icon outside 1..imageCount drops both the icon and the check state, but the tip is still
    // read. When both "|Y" and "|N" are present, "|N" wins because it is tested last.
    if (icon >= 1 && icon <= imageCount) {
      parts.icon = icon;
      if (ContainsNoCase(prefix, "|Y")) parts.checkState = IconCheckState::Checked;
      if (ContainsNoCase(prefix, "|N")) parts.checkState = IconCheckState::Unchecked;
    }
    if (auto tip = FindNoCase(prefix, TipOption); tip != std::string_view::npos) {
      auto from = tip + TipOption.size();
      // The tip runs from after "|TIP:" up to the closing '}', so it must be the last option in
      // the prefix.
      parts.tip = std::string(prefix.substr(from, prefix.size() - 1 - from));
    }
  }
  SplitShortcut(body, parts);
  return parts;
}

MenuItemMarkup ParseMenuItemCaption(std::string_view caption, int32_t imageCount,
                                    bool markedSeparator) {
  MenuItemMarkup item;
  // A lone "-" becomes empty, which later makes it an untitled separator.
  if (TrimBlanks(caption) == "-") caption = {};
  // The search covers the whole caption, display text included.
  item.asksDefault = ContainsNoCase(caption, "|default");
  if (StartsWithNoCase(caption, SidebarPrefix)) {
    item.kind = MenuItemKind::Sidebar;
    item.caption = std::string(caption);
    return item;
  }
  ItemCaptionParts parts = ParseItemCaption(caption, imageCount);
  // A separator is an empty text, a text starting with '-', or an item the menu itself marks.
  bool separator = parts.text.empty() || parts.text.front() == '-' || markedSeparator;
  if (!separator) {
    item.text = parts.text;
    item.shortcut = parts.shortcut;
    item.caption = std::string(
        TrimBlanks(parts.shortcut.empty() ? parts.text : parts.text + " " + parts.shortcut));
    item.icon = parts.icon;
    item.checkState = parts.checkState;
    item.tip = parts.tip;
    return item;
  }
  item.kind = MenuItemKind::Separator;
  item.checkState = parts.checkState;
  item.tip = parts.tip;
  std::string title = parts.text;
  if (ContainsNoCase(title, "{Raised}")) {
    title = std::string(TrimBlanks(RemoveAllNoCase(title, "{Raised}")));
    // A separator that held only "{Raised}" and its dash gets no title.
    if (title == "-") title.clear();
    item.raised = true;
  }
  // The first character, normally the '-', is dropped, so "-Tools" becomes a separator titled
  // "Tools".
  if (title.size() > 1) {
    item.titled = true;
    title.erase(0, 1);
  }
  item.text = title;
  item.caption = title;
  return item;
}

}  // namespace kestrelon::ui
