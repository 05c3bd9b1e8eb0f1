// XGraphMeter: a scrolling history of values drawn as vertical bars. Every Update moves the
// picture left by one bar width and draws the new value at the right edge, so the newest value
// is always at the right. All drawing goes into a persistent image that the widget shows on
// every repaint. The image is a ring: the picture's left edge stands at a moving column of it,
// so that a move to the left shifts no pixel and a new bar costs only its own (the scan feeds
// the meter once a file).
#ifndef KESTRELON_UI_METER_X_GRAPH_METER_H
#define KESTRELON_UI_METER_X_GRAPH_METER_H

#include <QFrame>
#include <QImage>
#include <cstdint>

namespace kestrelon::ui {

// A host's saved layout for one control: named integers and Booleans. A read answers false when
// the key cannot be read (the property then stays as it is); a write answers false when it fails.
class PropertyStore {
 public:
  virtual ~PropertyStore() = default;
  virtual bool ReadInt(const char* key, int32_t defaultValue, int32_t& value) = 0;
  virtual bool ReadBool(const char* key, bool defaultValue, bool& value) = 0;
  virtual bool WriteInt(const char* key, int32_t value) = 0;
  virtual bool WriteBool(const char* key, bool value) = 0;
};

class XGraphMeter : public QFrame {
  Q_OBJECT

 public:
  // The type name under which a host stores the control.
  static constexpr char TypeName[] = "KES.XGraphMeter";

  explicit XGraphMeter(QWidget* parent = nullptr);

  int32_t Max() const { return max_; }
  void SetMax(int32_t max);
  int32_t BarWidth() const { return barWidth_; }
  void SetBarWidth(int32_t width);
  uint32_t BackColor() const { return backColor_; }
  void SetBackColor(uint32_t color);
  uint32_t ForeColor() const { return foreColor_; }
  void SetForeColor(uint32_t color);
  bool Flat() const { return frameShape() == QFrame::NoFrame; }
  void SetFlat(bool flat);
  bool Inverted() const { return inverted_; }
  void SetInverted(bool inverted);

  // Draws one bar. Throws std::domain_error with Max 0 and a positive value, and
  // std::overflow_error when the bar height does not fit 32 bits; both after the scroll.
  void Update(int32_t value);

  // Host notifications: a new instance, loading and saving the stored properties.
  void InitProperties();
  void ReadProperties(PropertyStore& store);
  void WriteProperties(PropertyStore& store) const;

  // True once a property differs from the saved layout.
  bool PropertiesChanged() const { return changed_; }

  // The persistent image as the control shows it, its left edge first.
  QImage Surface() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Reset();
  void FillBox(int x1, int y1, int x2, int y2, uint32_t color);
  void ScrollBars(int w);
  // Turns the ring back so that the picture's left edge is the image's again.
  void Unrotate();

  int32_t max_ = 100;
  int32_t barWidth_ = 2;
  uint32_t backColor_;
  uint32_t foreColor_;
  bool inverted_ = false;
  bool changed_ = false;
  int recordedWidth_ = 0;
  int recordedHeight_ = 0;
  QImage surface_;
  int origin_ = 0;             // the image column where the picture's left edge stands
  bool repaintAsked_ = false;  // by Update, since the last paint
};

}  // namespace kestrelon::ui

#endif
