// Gallery pages of the prompts that say a save could not be written, that a multi-channel
// search found nothing in some channels (or in many), and that a typed value was refused, with
// the texts and titles the pages show them with.
#include "GalleryRegistry.h"

#include "app/InitLanguage.h"
#include "app/IsolatedName.h"
#include "widgets/TipsDlg.h"

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

void Show(const QString &text, const char *title)
{
    TipsDlg dialog;
    dialog.ShowMessage(text, Tr(title), true, 0);
}

void SaveFailedPage(GalleryCamera &)
{
    Show(Tr("Tip.The user could not be saved!"), "System.Prompt");
    Show(Tr("Tip.Save system settings failed!"), "System.Prompt");
    Show(Tr("Tip.Save storage plan failed!"), "Prompt");
    Show(Tr("Tip.Save TVwall configure failed!"), "Prompt");
    Show(Tr("Tip.Save monitor task failed!"), "System.Prompt");
    const QString deviceFile = QStringLiteral("/opt/corvane3/User/admin/data.xml");
    Show(Tr("Tip.The device file could not be saved!").arg(deviceFile), "Dev.Dev manage");
    Show(Tr("Tip.The device file was not saved at closing!").arg(deviceFile), "System.Prompt");
}

void EmptyChannelsPage(GalleryCamera &)
{
    Show(Tr("Tip.No record in these channels:") +
             QStringLiteral("\nFront door recorder:2\nFront door recorder:4\nYard camera:1"),
         "System.Prompt");
}

// A search of every channel of a large recorder that found nothing in most: more channels than
// a small screen has lines for, so the list scrolls inside the box and OK stays on the screen.
void ManyEmptyChannelsPage(GalleryCamera &)
{
    QString text = Tr("Tip.No record in these channels:");
    for (int channel = 1; channel <= 48; ++channel)
        text +=
            QLatin1Char('\n') + IsolatedName(IsolatedName(QStringLiteral("Warehouse recorder")) +
                                             QLatin1Char(':') + QString::number(channel));
    Show(text, "System.Prompt");
}

void RefusedValuesPage(GalleryCamera &)
{
    Show(Tr("Tip.Please enter a port from 1 to 65535:") + QLatin1Char(' ') +
             Tr("Dev.Device port:").chopped(1),
         "Dev.Dev manage");
    Show(Tr("Tip.Please enter a valid address:") + QLatin1Char(' ') + Tr("Dev.GateWay:").chopped(1),
         "Dev.Dev manage");
    Show(Tr("Tip.The user name must not contain a slash or two dots:") + QLatin1Char(' ') +
             Tr("Dev.User name:").chopped(1),
         "Dev.Dev manage");
}

// A device that refused the time of "Synchronize time" in the device tree; the question after
// saving a storage plan while timed recording is off.
void DeviceAnswersPage(GalleryCamera &)
{
    Show(QStringLiteral("%1 (Lobby NVR): %2").arg(Tr("Dev.Sync time"), Tr("Cfg.Save failed")),
         "System.Prompt");
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.Restart the backup progress to use the configure?") +
                           QStringLiteral("\n\n") + Tr("Storage.Timed recording is off"),
                       Tr("Prompt"), false, 0);
}

GalleryRegistration g_saveFailed("tips-save-failed", SaveFailedPage);
GalleryRegistration g_deviceAnswers("tips-device-answers", DeviceAnswersPage);
GalleryRegistration g_emptyChannels("tips-empty-channels", EmptyChannelsPage);
GalleryRegistration g_manyEmptyChannels("tips-empty-channels-many", ManyEmptyChannelsPage);
GalleryRegistration g_refusedValues("tips-refused-values", RefusedValuesPage);

} // namespace
