#pragma once

#include "platform/ui/FilePanels.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <optional>
#include <utility>

namespace zav::test {

// Stands in for the open and save panels while it lives: records every request and answers
// from its script, in order; an unexpected panel is cancelled.
class ScriptedFilePanels final : public FilePanelPresenter {
public:
    ScriptedFilePanels() : m_previous(FilePanelPresenter::setCurrent(this)) {}
    ~ScriptedFilePanels() override { FilePanelPresenter::setCurrent(m_previous); }
    ScriptedFilePanels(const ScriptedFilePanels&) = delete;
    ScriptedFilePanels& operator=(const ScriptedFilePanels&) = delete;

    void answer(std::optional<QString> path) { m_script.push_back(std::move(path)); }

    std::optional<QString> chooseFileToOpen(const OpenPanelRequest& request, QWidget*) override
    {
        openRequests.append(request);
        return next();
    }
    std::optional<QString> chooseSaveLocation(const SavePanelRequest& request, QWidget*) override
    {
        saveRequests.append(request);
        return next();
    }

    QList<OpenPanelRequest> openRequests;
    QList<SavePanelRequest> saveRequests;

private:
    std::optional<QString> next()
    {
        if (m_script.empty())
            return std::nullopt;
        // Exchanged rather than moved out: GCC 12 at -O3 takes the move of a possibly
        // empty optional for a read of its uninitialised value (-Wmaybe-uninitialized).
        std::optional<QString> path = std::exchange(m_script.front(), std::nullopt);
        m_script.pop_front();
        return path;
    }

    FilePanelPresenter* m_previous;
    std::deque<std::optional<QString>> m_script;
};

// Points the runtime folder, under which the private temporary folder lies, at a fresh
// folder for as long as it lives.
class TemporaryRuntimeFolder {
public:
    TemporaryRuntimeFolder() : m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", m_folder.path().toLocal8Bit());
    }
    ~TemporaryRuntimeFolder()
    {
        if (m_previous.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_previous);
    }
    TemporaryRuntimeFolder(const TemporaryRuntimeFolder&) = delete;
    TemporaryRuntimeFolder& operator=(const TemporaryRuntimeFolder&) = delete;

    QString path() const { return m_folder.path(); }
    // The files now in the private temporary folder.
    QStringList privateFiles() const;

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
};

} // namespace zav::test
