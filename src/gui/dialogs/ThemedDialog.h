#pragma once

#include <QDialog>

namespace marvo {

// Who knows the colour theme in use: the main window.
class TThemeSource {
 public:
  virtual ~TThemeSource() = default;
  virtual int CurrentTheme() const = 0;
};

// Gives a window the style sheet of a theme (1..7).
void ApplyTheme(QWidget *window, int theme);

// A dialog that takes the current theme of its source every time it is shown.
class TThemedDialog : public QDialog {
 public:
  TThemedDialog(QWidget *parent, const TThemeSource *themes);

 protected:
  void showEvent(QShowEvent *event) override;
  // The window's client size as designed, grown where its content needs more (a longer text, a
  // larger system font) so that nothing is squeezed or cut off.
  void FixClientSize(int width, int height);

 private:
  const TThemeSource *FThemes;
};

}  // namespace marvo
