#pragma once
// A decoded picture (I420) kept by reference past the play library's display callback: its bytes
// stay valid and unchanged until the last holder lets go, so a window can keep the picture it
// shows without copying it.
#include <memory>

using HeldPicture = std::shared_ptr<const char>;
