/*
 * Sends alerts through one process-wide pointer; while it is null, they go to a presenter that
 * hands them to ModalAlert::run.
 */
#include "platform/ui/AlertPresenter.h"

namespace zav {
namespace {

class ModalAlertPresenter final : public AlertPresenter {
public:
    int run(const AlertRequest& request, QWidget* parent) override { return ModalAlert::run(request, parent); }
};

ModalAlertPresenter& realPresenter()
{
    static ModalAlertPresenter presenter;
    return presenter;
}

// Not owned: an installed presenter must stay alive until another one, or nullptr, takes its
// place.
AlertPresenter* installed = nullptr;

} // namespace

AlertPresenter& AlertPresenter::current()
{
    return installed ? *installed : realPresenter();
}

AlertPresenter* AlertPresenter::setCurrent(AlertPresenter* presenter)
{
    AlertPresenter* previous = installed;
    installed = presenter;
    return previous;
}

int runAlert(const AlertRequest& request, QWidget* parent)
{
    return AlertPresenter::current().run(request, parent);
}

} // namespace zav
