#include "platform/ui/ModalDialogs.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <utility>
#include <vector>

namespace zav {

namespace {

struct OpenDialogs {
    // In the order they were opened; a dialog opened from another one comes after it.
    QList<QPointer<QDialog>> dialogs;
    std::vector<std::function<void()>> afterLast;
};

OpenDialogs& openDialogs()
{
    static OpenDialogs open;
    return open;
}

void runWorkAfterLast()
{
    OpenDialogs& open = openDialogs();
    while (open.dialogs.isEmpty() && !open.afterLast.empty()) {
        const std::vector<std::function<void()>> work = std::exchange(open.afterLast, {});
        for (const std::function<void()>& each : work)
            each();
    }
}

// Lists the dialog for as long as its loop runs, however that ends.
class Listed {
public:
    explicit Listed(QDialog& dialog) : m_dialog(&dialog) { openDialogs().dialogs.append(m_dialog); }
    ~Listed()
    {
        // The latest entry that is this dialog, or an emptied one if the dialog is gone.
        QList<QPointer<QDialog>>& dialogs = openDialogs().dialogs;
        for (qsizetype index = dialogs.size() - 1; index >= 0; --index) {
            if (dialogs[index] == m_dialog) {
                dialogs.removeAt(index);
                break;
            }
        }
        runWorkAfterLast();
    }
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;

private:
    QPointer<QDialog> m_dialog;
};

} // namespace

int ModalDialogs::run(QDialog& dialog)
{
    const Listed listed(dialog);
    return dialog.exec();
}

bool ModalDialogs::anyOpen()
{
    return !openDialogs().dialogs.isEmpty();
}

void ModalDialogs::closeAll()
{
    const QList<QPointer<QDialog>> open = openDialogs().dialogs;
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        if (*it && (*it)->isVisible())
            (*it)->close();
    }
}

void ModalDialogs::whenNoneOpen(std::function<void()> work)
{
    if (!anyOpen()) {
        work();
        return;
    }
    openDialogs().afterLast.push_back(std::move(work));
}

} // namespace zav
