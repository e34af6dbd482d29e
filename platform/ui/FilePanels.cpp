/*
 * Asks the user for a path through the installed presenter, or through Qt's file dialog while none
 * is installed. The dialog is built afresh for each request, so no folder, filter or selection is
 * set on a panel used before. Both kinds of panel end in one shared step that turns the outcome
 * into a path or nothing.
 */
#include "platform/ui/FilePanels.h"

#include "platform/ui/ModalDialogs.h"

#include <QDir>
#include <QFileDialog>

namespace zav {

namespace {

class SystemFilePanels final : public FilePanelPresenter {
public:
    std::optional<QString> chooseFileToOpen(const OpenPanelRequest& request, QWidget* parent) override
    {
        QFileDialog panel(parent);
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setNameFilters(request.nameFilters);
        return answer(panel);
    }

    std::optional<QString> chooseSaveLocation(const SavePanelRequest& request, QWidget* parent) override
    {
        QFileDialog panel(parent);
        // Lets the user name a file that does not exist yet, which ExistingFile would refuse.
        panel.setFileMode(QFileDialog::AnyFile);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setDirectory(request.startFolder);
        panel.selectFile(request.suggestedName);
        return answer(panel);
    }

private:
    static std::optional<QString> answer(QFileDialog& panel)
    {
        // Run through ModalDialogs so that closeAll can end the panel too. Accepting with nothing
        // selected counts as cancelling.
        if (ModalDialogs::run(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty())
            return std::nullopt;
        return panel.selectedFiles().constFirst();
    }
};

SystemFilePanels& systemPanels()
{
    static SystemFilePanels panels;
    return panels;
}

FilePanelPresenter* installedPanels = nullptr;

} // namespace

FilePanelPresenter& FilePanelPresenter::current()
{
    return installedPanels ? *installedPanels : systemPanels();
}

FilePanelPresenter* FilePanelPresenter::setCurrent(FilePanelPresenter* presenter)
{
    FilePanelPresenter* previous = installedPanels;
    installedPanels = presenter;
    return previous;
}

} // namespace zav
