/*
 * Two maps behind one mutex tell which function table belongs to a play factory code and which
 * play code decodes a net code. Finding the table for a net stream takes two lookups: GetDecodeFac
 * for the play code, then GetPlaySdk with it.
 */
#include "media/PlaySdkList.h"

#include "media/PlaySdk.h"

CPlaySdkList *CPlaySdkList::GetInstance()
{
    // Never destroyed: other threads may hold a table while the process ends.
    static CPlaySdkList *list = new CPlaySdkList;
    return list;
}

CPlaySdk *CPlaySdkList::Add(CPlaySdk *sdk)
{
    if (!sdk)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    // emplace leaves an existing entry alone, so for a duplicate code the caller gets the earlier
    // table back.
    auto inserted = m_sdks.emplace(sdk->GetFac(), sdk);
    return inserted.first->second;
}

void CPlaySdkList::SetDecodeFac(int netFac, int playFac)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Unlike Add, a repeated code overwrites the earlier mapping.
    m_decodeFac[netFac] = playFac;
}

CPlaySdk *CPlaySdkList::GetPlaySdk(int fac) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_sdks.find(fac);
    return it == m_sdks.end() ? nullptr : it->second;
}

int CPlaySdkList::GetDecodeFac(int netFac) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_decodeFac.find(netFac);
    return it == m_decodeFac.end() ? -1 : it->second;
}

std::vector<CPlaySdk *> CPlaySdkList::All() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<CPlaySdk *> out;
    out.reserve(m_sdks.size());
    for (const auto &entry : m_sdks)
        out.push_back(entry.second);
    return out;
}
