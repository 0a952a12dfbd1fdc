#pragma once

// Threads that work in the background, such as the searches of many sites at
// once, yield the processors to the window's thread and to the threads Qt
// paints with: the window's thread waits for those while it paints, so a
// busy search would otherwise keep the window from turning.

// Lowers the calling thread's priority by ten steps of niceness (at most to
// the lowest); the other threads keep theirs. What the thread does is
// unchanged, and nothing is reported when the system refuses.
void RunInBackground();
