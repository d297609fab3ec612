// Start-up: the slot search, the refusal message, and the window's modal run.
#include "ui/qt/ferd_updator_app.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "ui/qt/app_icon.h"
#include "ui/qt/ferd_updator_dlg.h"
#include "ui/window_texts.h"

namespace ferd {
namespace {

void ShowStartRefusal(const QString& text) {
    // No owner: no window of ours exists. The caption is the program's name.
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("refusalBox"));
    box.setWindowIcon(AppIcon());
    box.exec();
}

}  // namespace

AppEnvironment AppEnvironment::System() {
    AppEnvironment environment;
    environment.lockFolder = DefaultInstanceLockFolder();
    environment.midiServices = [] { return CreateSystemMidiServices(); };
    return environment;
}

int CFerdUpdatorApp::InitInstance(const AppEnvironment& environment) {
    m_hMutex = CInstanceSlot::ClaimLowest(environment.lockFolder, kMaxInstances);
    if (const auto& problem = m_hMutex.FolderProblem()) {
        // Not the same as 20 running copies: tell the user what is really wrong and what to do.
        ShowStartRefusal(QString::fromStdString(SlotFolderText(*problem)));
        return 1;
    }
    if (!m_hMutex.IsHeld()) {
        ShowStartRefusal(QString::fromStdString(AllSlotsTakenText(kMaxInstances)));
        return 1;
    }
    CSteadyClock steadyClock;
    IClock& clock = environment.clock != nullptr ? *environment.clock : steadyClock;
    std::shared_ptr<IMidiServices> services =
        environment.midiServices ? environment.midiServices() : CreateSystemMidiServices();
    CFerdUpdatorDlg window(std::move(services), m_hMutex.Number(), clock, environment.firmware);
    window.exec();
    return 0;
}

}  // namespace ferd
