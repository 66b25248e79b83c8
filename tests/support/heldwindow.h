#pragma once

class SerialPortThread;

namespace HeldWindow {

// Keeps the GUI thread still, handling no event, until the reader has cut the
// frame it watches (SerialPortThread::watchArrivals) or `limitMs` has passed.
// True when the frame was cut.
bool holdUntilCut(SerialPortThread *reader, int limitMs);

} // namespace HeldWindow
