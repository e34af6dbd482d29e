/*
 * Builds the child widgets that the voice windows share and turns slider positions into fractions
 * and back. The three factories parent each widget to `content`, so Qt deletes it with that
 * widget, and pass the bottom-left frame through frameFromBottomLeft before setting it.
 */
#include "app/windows/voice/VoiceControls.h"

#include "platform/graphics/FrameGeometry.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace zav {

namespace {

// The slider's whole range stands for 0…1.
constexpr int sliderSteps = 1000;

} // namespace

QLabel* makeStatusLabel(QWidget* content, const QString& text, const QRectF& frame, int contentHeight)
{
    auto* label = new QLabel(text, content);
    label->setObjectName(QStringLiteral("status"));
    // Plain text keeps QLabel from guessing at markup in a status.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(frameFromBottomLeft(frame, contentHeight));
    return label;
}

QSlider* makeSeekSlider(QWidget* content, const QRectF& frame, int contentHeight)
{
    auto* slider = new QSlider(Qt::Horizontal, content);
    slider->setObjectName(QStringLiteral("seek"));
    slider->setRange(0, sliderSteps);
    slider->setValue(0);
    slider->setGeometry(frameFromBottomLeft(frame, contentHeight));
    return slider;
}

QPushButton* makePushButton(QWidget* content, const QString& title, const char* objectName,
                            const QString& accessibleName, const QRectF& frame, int contentHeight)
{
    auto* button = new QPushButton(title, content);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    if (!accessibleName.isEmpty())
        button->setAccessibleName(accessibleName);
    button->setGeometry(frameFromBottomLeft(frame, contentHeight));
    return button;
}

double sliderFraction(const QSlider* slider)
{
    // Needs a slider whose range is not empty, as the range is the divisor: 250 in 0…1000 gives
    // 0.25.
    return static_cast<double>(slider->value() - slider->minimum()) / (slider->maximum() - slider->minimum());
}

void setSliderFraction(QSlider* slider, double fraction)
{
    const QSignalBlocker quiet(slider);
    // std::clamp would let NaN through to lround, so a value that is not finite becomes 0 first.
    // 1.3 ends as step 1000, and 0.2504 rounds to step 250.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    slider->setValue(slider->minimum() + static_cast<int>(std::lround(clamped * sliderSteps)));
}

} // namespace zav
