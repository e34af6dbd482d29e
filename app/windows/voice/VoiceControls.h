#pragma once

#include <QRectF>
#include <QString>

#include <chrono>

class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace zav {

// The one progress tick of the voice windows: the recording clock and the playing position.
inline constexpr std::chrono::milliseconds progressInterval{100};

// The controls of the voice windows, placed by frames with the origin at the bottom left of
// a content view `contentHeight` high.
QLabel* makeStatusLabel(QWidget* content, const QString& text, const QRectF& frame, int contentHeight);
QSlider* makeSeekSlider(QWidget* content, const QRectF& frame, int contentHeight);
QPushButton* makePushButton(QWidget* content, const QString& title, const char* objectName,
                            const QString& accessibleName, const QRectF& frame, int contentHeight);

// The slider's position as a fraction from 0 to 1. Setting it reports no change: only the
// user's moves seek.
double sliderFraction(const QSlider* slider);
void setSliderFraction(QSlider* slider, double fraction);

} // namespace zav
