#include "store/DeviceRecords.h"

int AddRefDeviceInfo(DEVICE_INFO *info)
{
    if (!info)
        return 0;
    return info->UseCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int ReleaseDeviceInfo(DEVICE_INFO *info)
{
    if (!info)
        return 0;
    // acq_rel: the holder that frees the record must see every write of the other holders.
    const int left = info->UseCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left <= 0) {
        delete info;
        return 0;
    }
    return left;
}
