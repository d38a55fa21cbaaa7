#pragma once
// SDK folders for tests that load device and play libraries through the process-wide library
// manager (once per test program). The test's thread.
#include "FakeOvrel.h"

#include <QList>
#include <QPair>
#include <QString>

class FakeSdkTree;
class TempProgramTree;

// The fake adapter as net factories 0 and 3 (two copies), both decoded by play factory 0, the
// given play library; the program directory points at the tree.
bool LoadFakeLiveSdk(FakeSdkTree &tree, const QString &playLibrary);
// The play library of the built tree.
QString BuiltPlayLibrary();
// The controls of the fake adapter loaded as the factory code fac.
FakeOvrelControl FakeAdapter(int fac);

// Copies each (file name, source) into bin/SDK of the tree, writes SDKInfo.xml with one net
// entry per (file name, factory code) and no play library, and loads the libraries.
bool LoadNetLibraries(const TempProgramTree &tree, const QList<QPair<QString, QString>> &files,
                      const QList<QPair<QString, int>> &netLibraries);
// A library of the built adapter's folder, as the test's environment names it
// (CORVANE_ADAPTER_DIR).
QString BuiltAdapterFile(const char *name);
// The built adapter with its network and port-mapping layers, loaded as net factory fac.
bool LoadBuiltAdapter(const TempProgramTree &tree, int fac);
