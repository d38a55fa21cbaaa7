// The calls of the P2P tunnel client that logins use: the tunnel client's own interface.
#pragma once

#include "P2PTunnel.h"
