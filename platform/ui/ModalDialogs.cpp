#include "platform/ui/ModalDialogs.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zav {

namespace {

struct OpenDialog {
    QPointer<QDialog> dialog;
    // The answer its close gave when closeAll ended it. It stands whatever happens inside
    // the dialog before its loop returns: a question of its own answered late must not
    // turn a dialog closed for a quit or the end of an account into an accepted one.
    std::optional<int> closedWith;
};

struct OpenDialogs {
    // In the order they were opened; a dialog opened from another one comes after it.
    QList<std::shared_ptr<OpenDialog>> dialogs;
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
    explicit Listed(QDialog& dialog) : m_entry(std::make_shared<OpenDialog>(OpenDialog{&dialog, std::nullopt}))
    {
        openDialogs().dialogs.append(m_entry);
    }
    ~Listed()
    {
        openDialogs().dialogs.removeOne(m_entry);
        runWorkAfterLast();
    }
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;

    const std::optional<int>& closedWith() const { return m_entry->closedWith; }

private:
    std::shared_ptr<OpenDialog> m_entry;
};

// A dialog may ask questions of its own that never pass through here: the file dialog's
// "already exists, replace it?" and "file not found" boxes run their loops inside it, as its
// children. They close first, the innermost first, each as its close button answers (No,
// OK); one that refuses to close (a box without such a button) is dismissed.
void closeQuestionsInside(QDialog& dialog)
{
    const QList<QDialog*> inside = dialog.findChildren<QDialog*>();
    for (auto it = inside.crbegin(); it != inside.crend(); ++it) {
        const QPointer<QDialog> question(*it);
        if (!question->isWindow() || !question->isVisible())
            continue;
        question->close();
        if (question && question->isVisible())
            question->reject();
    }
}

} // namespace

int ModalDialogs::run(QDialog& dialog)
{
    const Listed listed(dialog);
    const int answer = dialog.exec();
    return listed.closedWith().value_or(answer);
}

bool ModalDialogs::anyOpen()
{
    return !openDialogs().dialogs.isEmpty();
}

void ModalDialogs::closeAll()
{
    const QList<std::shared_ptr<OpenDialog>> open = openDialogs().dialogs;
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        OpenDialog& entry = **it;
        if (!entry.dialog || !entry.dialog->isVisible())
            continue;
        closeQuestionsInside(*entry.dialog);
        if (!entry.dialog)
            continue;
        entry.dialog->close();
        if (entry.dialog && !entry.closedWith)
            entry.closedWith = entry.dialog->result();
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
