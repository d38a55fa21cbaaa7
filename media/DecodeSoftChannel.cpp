/*
 * Carries out the channel operations on the play library that the channel's decode factory
 * selects, passing its own port in place of the ignored first argument. Opening a stream or file
 * chooses the factory, and later calls look the library up from it; without a library they return
 * false, 0 or an empty picture. Decoded pictures come back through the base class's display
 * callback. Starting, stopping and pausing also act on the registered windows, so those operations
 * have to keep the library and the window players in step.
 */
#include "media/DecodeSoftChannel.h"
#include "app/LogCategories.h"

#include "media/PlaySdk.h"
#include "media/PlaySdkList.h"

#include <QByteArray>
#include <QDebug>

// The open flag does not tell a stream from a file, so the port is closed as a stream first and,
// if that is refused, as a file. This must happen here, before the base destructor unregisters the
// windows, because the library holds this channel as the callback's user pointer.
CDecodeSoftChannel::~CDecodeSoftChannel()
{
    if (!m_bOpened.load())
        return;
    if (CPlaySdk *sdk = Library()) {
        // Closing waits for a picture being handed out; the windows go afterwards.
        if (!sdk->CloseStream(m_nPort))
            sdk->CloseFile(m_nPort);
    }
    m_bOpened.store(false);
}

CPlaySdk *CDecodeSoftChannel::Library() const
{
    // Looked up on each call and not kept, because the next open may select another factory.
    return CPlaySdkList::GetInstance()->GetPlaySdk(m_nDecodeFac.load());
}

int CDecodeSoftChannel::DecodeFactory(int factoryId)
{
    const int decode = CPlaySdkList::GetInstance()->GetDecodeFac(factoryId);
    // A factory for which the list answers -1 is used as its own decode factory. Talk audio has no
    // such fall-back.
    return decode == -1 ? factoryId : decode;
}

// For these factories StartPlay hands the library the native window handle, and PlayPause leaves
// the window players alone. The others get handle 0.
bool CDecodeSoftChannel::DrawsItself() const
{
    const int fac = m_nDecodeFac.load();
    return fac == 4 || fac == 9;
}

// Takes the number between the last slash and the first underscore after it: "/rec/11_cam.mp4"
// gives 11. Without an underscore the whole name must be a number, so "11.mp4" gives 0, as do a
// null path and a name that starts with an underscore.
int CDecodeSoftChannel::FactoryFromFileName(const char *path)
{
    if (!path)
        return 0;
    QByteArray name(path);
    const int slash = name.lastIndexOf('/');
    if (slash >= 0)
        name = name.mid(slash + 1);
    const int underscore = name.indexOf('_');
    if (underscore >= 0)
        name.truncate(underscore);
    bool ok = false;
    const int factory = name.toInt(&ok, 10);
    return ok ? factory : 0;
}

bool CDecodeSoftChannel::OpenStreamEx(int, int factoryId, bool live)
{
    m_nDecodeFac.store(DecodeFactory(factoryId));
    // An open channel answers true without a second open, and its picture count runs on.
    if (m_bOpened.load())
        return true;
    CPlaySdk *sdk = Library();
    if (!sdk)
        return false;
    // Reset before the open, since pictures may arrive on the library's thread before the call
    // returns and a later reset would lose them from the count.
    ResetPictureCount();
    const bool ok = sdk->OpenStreamEx(m_nPort, kSourceBufferSize, live ? 0 : 1,
                                      &CDecodeChannel::DisplayCallback, 1, this);
    if (ok)
        m_bOpened.store(true);
    return ok;
}

HeldPicture CDecodeSoftChannel::HoldPicture(const char *data)
{
    CPlaySdk *sdk = Library();
    return sdk ? sdk->HoldPicture(m_nPort, data) : HeldPicture();
}

bool CDecodeSoftChannel::CloseStream(int)
{
    // Closing a channel that is not open counts as success, so a repeated close does no harm.
    if (!m_bOpened.load())
        return true;
    CPlaySdk *sdk = Library();
    if (!sdk)
        return false;
    const bool ok = sdk->CloseStream(m_nPort);
    // After a refused close the flag stays set, so a later close tries again and OpenFileEx goes
    // on refusing the port.
    if (ok)
        m_bOpened.store(false);
    return ok;
}

bool CDecodeSoftChannel::OpenFileEx(int, int, const char *path)
{
    // The port still holds a stream or a file (a remote playback's stream is closed on the
    // playback model's thread): the library would refuse the file, and the channel must go on
    // knowing what is open, and in which library, or the close that comes later never reaches
    // the port and it stays taken for good.
    if (m_bOpened.load()) {
        qCWarning(lcMedia) << "port" << m_nPort << "is still open: the file is not opened";
        return false;
    }
    m_nDecodeFac.store(DecodeFactory(FactoryFromFileName(path)));
    CPlaySdk *sdk = Library();
    if (!sdk)
        return false;
    const int fac = m_nDecodeFac.load();
    // Files of factories 3 and 11 are opened without a display callback, so this open brings no
    // pictures to OnFrame. This is a different set from the one DrawsItself tests.
    PLAYAPI_DISPLAY_CALLBACK display =
        (fac == 3 || fac == 11) ? nullptr : &CDecodeChannel::DisplayCallback;
    ResetPictureCount();
    const bool ok =
        sdk->OpenFileEx(m_nPort, path, &CDecodeChannel::FileStateCallback, display, this);
    m_bOpened.store(ok);
    return ok;
}

bool CDecodeSoftChannel::CloseFile(int)
{
    CPlaySdk *sdk = Library();
    if (!sdk)
        return false;
    const bool ok = sdk->CloseFile(m_nPort);
    // Cleared whatever the library answers, unlike in CloseStream. The library is also asked when
    // nothing is marked open.
    m_bOpened.store(false);
    return ok;
}

bool CDecodeSoftChannel::StartPlay(WId hwnd)
{
    CPlaySdk *sdk = Library();
    if (!sdk)
        return false;
    const bool ok = sdk->StartPlay(m_nPort, DrawsItself() ? static_cast<PLAYAPI_HWND>(hwnd) : 0);
    // Windows are started only once the library has accepted the play. The extra reference keeps
    // each target alive across PlayWindow and is given back right after it.
    if (ok) {
        if (IWindowPlayers *players = CurrentWindowPlayers()) {
            QMutexLocker lock(&m_mutex);
            for (auto &entry : m_mapWnd) {
                RenderTarget *target = entry.second;
                target->AddRef();
                players->PlayWindow(target);
                target->Release();
            }
        }
    }
    return ok;
}

bool CDecodeSoftChannel::StopPlay(int, int)
{
    CPlaySdk *sdk = Library();
    if (!sdk)
        return false;
    const bool ok = sdk->StopPlay(m_nPort);
    // The library is stopped first; then the windows are unregistered and the pause state cleared
    // even if the stop failed. Windows must be added again before the next StartPlay for it to
    // start them.
    RemoveAllWnd();
    m_nPaused.store(0);
    return ok;
}

bool CDecodeSoftChannel::InputData(int, const char *data, int length, int value)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->InputData(m_nPort, data, length, value);
}

bool CDecodeSoftChannel::PlaySound(int)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->PlaySound(m_nPort);
}

bool CDecodeSoftChannel::StopSoundShare(int)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->StopSoundShare(m_nPort);
}

bool CDecodeSoftChannel::CatchPic(int, const char *fileName, int pictureType)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->CatchPic(m_nPort, fileName, pictureType);
}

bool CDecodeSoftChannel::SetColor(int, int brightness, int contrast, int saturation, int hue)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->SetColor(m_nPort, 0, brightness, contrast, saturation, hue);
}

bool CDecodeSoftChannel::GetColor(int, int *brightness, int *contrast, int *saturation, int *hue)
{
    CPlaySdk *sdk = Library();
    if (!sdk)
        return false;
    // The locals give the library four valid pointers even when the caller passes null for some.
    // The caller's values are written on failure too, as 0 where the library set nothing.
    int b = 0, c = 0, s = 0, h = 0;
    const bool ok = sdk->GetColor(m_nPort, 0, &b, &c, &s, &h);
    if (brightness)
        *brightness = b;
    if (contrast)
        *contrast = c;
    if (saturation)
        *saturation = s;
    if (hue)
        *hue = h;
    return ok;
}

bool CDecodeSoftChannel::PlayFast(int)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->PlayFast(m_nPort);
}

bool CDecodeSoftChannel::PlaySlow(int)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->PlaySlow(m_nPort);
}

bool CDecodeSoftChannel::PlayPause(int, bool pause)
{
    CPlaySdk *sdk = Library();
    if (!sdk)
        return false;
    const bool ok = sdk->PlayPause(m_nPort, pause ? 1 : 0);
    // A refused pause leaves both the state and the windows as they were.
    if (ok) {
        m_nPaused.store(pause ? 1 : 0);
        IWindowPlayers *players = CurrentWindowPlayers();
        if (players && !DrawsItself()) {
            QMutexLocker lock(&m_mutex);
            // The players' call is a toggle that acts only when given true, so true is passed for
            // resuming as well as for pausing.
            for (auto &entry : m_mapWnd)
                players->PauseWindow(entry.second, true);
            for (auto &entry : m_mapWndOther)
                players->PauseWindow(entry.second, true);
        }
    }
    qCDebug(lcMedia) << "pause" << pause << "on port" << m_nPort;
    return ok;
}

bool CDecodeSoftChannel::SetPlayPos(int, float position)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->SetPlayPos(m_nPort, position);
}

float CDecodeSoftChannel::GetPlayPos(int)
{
    CPlaySdk *sdk = Library();
    return sdk ? sdk->GetPlayPos(m_nPort) : 0.0f;
}

bool CDecodeSoftChannel::PlayOneByOneForhead(int)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->PlayOneByOneForhead(m_nPort);
}

bool CDecodeSoftChannel::PlayOneByOneBack(int)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->PlayOneByOneBack(m_nPort);
}

int CDecodeSoftChannel::GetBufferValue(int, int kind)
{
    CPlaySdk *sdk = Library();
    // A result of 0 can also mean that there is no library; the other getters with a numeric
    // result share this.
    return sdk ? sdk->GetBufferValue(m_nPort, kind) : 0;
}

int CDecodeSoftChannel::GetSourceBufferRemain(int)
{
    CPlaySdk *sdk = Library();
    return sdk ? sdk->GetSourceBufferRemain(m_nPort) : 0;
}

bool CDecodeSoftChannel::ResetSourceBuffer(int)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->ResetSourceBuffer(m_nPort);
}

bool CDecodeSoftChannel::ResetBuffer(int)
{
    CPlaySdk *sdk = Library();
    if (!sdk)
        return false;
    // Both resets run even when the first fails; the result is true only if both succeeded.
    const bool first = sdk->ResetBuffer(m_nPort, 3);
    const bool second = sdk->ResetBuffer(m_nPort, 1);
    return first && second;
}

bool CDecodeSoftChannel::RefreshPlay(int)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->RefreshPlay(m_nPort);
}

bool CDecodeSoftChannel::QueryInfo(int, int kind, char *buffer, int size, int *length)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->QueryInfo(m_nPort, kind, buffer, size, length);
}

bool CDecodeSoftChannel::StartDataRecord(int, const char *fileName, int type)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->StartDataRecord(m_nPort, fileName, type);
}

bool CDecodeSoftChannel::StopDataRecord(int)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->StopDataRecord(m_nPort);
}

bool CDecodeSoftChannel::SetVolume(int, int volume)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->SetVolume(m_nPort, volume);
}

int CDecodeSoftChannel::GetVolume(int)
{
    CPlaySdk *sdk = Library();
    return sdk ? sdk->GetVolume(m_nPort) : 0;
}

bool CDecodeSoftChannel::SetParam(int, int kind, void *value)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->SetParam(m_nPort, kind, value);
}

bool CDecodeSoftChannel::SetFileEndCallBack(int, PLAYAPI_FILE_END_CALLBACK callback, void *user)
{
    CPlaySdk *sdk = Library();
    return sdk && sdk->SetFileEndCallBack(m_nPort, callback, user);
}

bool CDecodeSoftChannel::SetNeedDecodePasswordCallbackFun(int,
                                                          PLAYAPI_NEED_PASSWORD_CALLBACK callback,
                                                          void *user)
{
    // Without a library this returns false and the callback is not kept for a later try. Passing
    // null is how the manager withdraws itself before deleting the channel.
    CPlaySdk *sdk = Library();
    return sdk && sdk->SetNeedDecodePasswordCallbackFun(m_nPort, callback, user);
}
