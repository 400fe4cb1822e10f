#pragma once
// Qt paints large areas and converts large images on the threads of its shared pool and waits
// for them; a pool thread the system refuses to start (no room left for its stack) is waited for
// for ever, and the window is never painted. The pool's threads are therefore started once,
// while there is room, and kept for the program's life, so that painting never starts one.

// Starts every thread of Qt's shared pool and keeps them; false when one could not be started.
// Call once, after the application object exists and before anything large is loaded.
bool StartPaintThreads();
