#pragma once
// Adds a simulated device on 127.0.0.1 to a real main window the way the device page does (the
// window stores it and logs it in), for end-to-end tests. Returns the stored device's id, or -1
// when the window refused it. Header only: its users link the main window already.
#include "mainwindow/MainWidget.h"
#include "store/DataCenter.h"

#include <QtGlobal>

inline long AddSimulatedDevice(CMainWidget *window, const char *name, int port)
{
    DEVICE_INFO device;
    qstrncpy(device.DevName, name, sizeof(device.DevName));
    qstrncpy(device.Adress, "127.0.0.1", sizeof(device.Adress));
    qstrncpy(device.UserName, "admin", sizeof(device.UserName));
    device.Port = port;
    if (window->Devices().AddDevice(device) != 0)
        return -1;
    // The stored device on that port: a test may add several simulated devices.
    CDataCenter *store = CDataCenter::GetInstance();
    long id = -1;
    for (CDeviceRef added = store->GetFirstDevice(); added; added = store->GetNextDevice()) {
        if (id < 0 && added->Port == port)
            id = added->ID;
    }
    return id;
}
