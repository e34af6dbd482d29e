#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace zav {

// What an open panel offers: one existing file, never a folder.
struct OpenPanelRequest {
    QStringList nameFilters; // in the panel's order, e.g. "Images (*.png *.jpg)"
};

// What a save panel offers: a suggested name in a starting folder.
struct SavePanelRequest {
    QString startFolder;
    QString suggestedName;
};

// Runs the open and save panels. The program uses the system's file dialog; tests install a
// scripted one. Every answer is a path, or nothing when the user cancelled.
class FilePanelPresenter {
public:
    virtual ~FilePanelPresenter() = default;
    virtual std::optional<QString> chooseFileToOpen(const OpenPanelRequest& request, QWidget* parent) = 0;
    virtual std::optional<QString> chooseSaveLocation(const SavePanelRequest& request, QWidget* parent) = 0;

    // The presenter in force for the whole process.
    static FilePanelPresenter& current();
    // Installs a presenter (nullptr restores the real one) and returns the one it replaced.
    static FilePanelPresenter* setCurrent(FilePanelPresenter* presenter);
};

} // namespace zav
