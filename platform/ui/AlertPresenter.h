#pragma once

#include "platform/ui/ModalAlert.h"

namespace zav {

// Runs modal alerts. The program uses the real ModalAlert; tests install a scripted one.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual int run(const AlertRequest& request, QWidget* parent) = 0;

    // The presenter in force for the whole process.
    static AlertPresenter& current();
    // Installs a presenter (nullptr restores the real one) and returns the one it replaced.
    static AlertPresenter* setCurrent(AlertPresenter* presenter);
};

// Shows the alert through the current presenter.
int runAlert(const AlertRequest& request, QWidget* parent);

} // namespace zav
