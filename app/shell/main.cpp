#include "app/preferences/MacPreferencesStore.h"
#include "app/shell/AppCoordinator.h"
#include "app/shell/ApplicationIdentity.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/SingleInstance.h"
#include "app/store/ApplicationStore.h"
#include "app/theme/ClassicTheme.h"
#include "app/windows/voice/VoiceFiles.h"
#include "platform/core/TerminationSignals.h"
#include "platform/settings/UserDefaults.h"
#include "protocol/codec/ProtocolCodec.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QTimer>

namespace {

std::unique_ptr<zav::ShellCoordinator> makeCoordinator()
{
    auto store = std::make_unique<zav::ApplicationStore>(QCoreApplication::arguments(),
                                                         QProcessEnvironment::systemEnvironment());
    zav::UserDefaults& defaults = zav::UserDefaults::standard();
    zav::MacPreferencesStore preferences(defaults, zav::MacPreferencesStore::applicationNamespace);
    return std::make_unique<zav::AppCoordinator>(std::move(store), std::move(preferences), defaults);
}

// The presence icons of the classic look.
QImage presenceImage(zav::PresenceStatus presence, bool legacy)
{
    return zav::ClassicTheme::image(zav::ClassicTheme::presenceImageName(presence, legacy)).toImage();
}

} // namespace

int main(int argc, char** argv)
{
    // The program writes no log of its own. Qt's warnings stay on standard error, where
    // they tell what went wrong with the desktop, its plugins or a device.
    zav::ProtocolCodec::silenceRuntimeLog();

    QApplication application(argc, argv);
    zav::applyApplicationIdentity();

    zav::SingleInstance instance(zav::SingleInstance::defaultServerName());
    if (instance.notifyRunningInstance())
        return 0;
    instance.listen();

    // Screenshots, recordings and playback copies of a run that crashed.
    try {
        zav::removeLeftoverTemporaryFiles();
    } catch (const std::exception&) {
        // The voice and screenshot features report their own failure when used.
    }

    // A logout, a stopped service or a terminal ends the program as Quit does, with what it
    // showed written as shown, and the rest kept to be shown at the next start. Made before
    // the delegate, it outlives the delegate's teardown: a signal then finds the program
    // already ending, and leaves the ending to finish.
    zav::TerminationSignals termination;
    zav::AppDelegate delegate(&makeCoordinator, &presenceImage);
    QObject::connect(&instance, &zav::SingleInstance::reopenRequested, &delegate, &zav::AppDelegate::handleReopen);
    QObject::connect(&termination, &zav::TerminationSignals::received, &delegate,
                     &zav::AppDelegate::quitWithoutAsking);
    // Launching finishes once the event loop runs, as the windows expect.
    QTimer::singleShot(0, &delegate, &zav::AppDelegate::launch);
    return application.exec();
}
