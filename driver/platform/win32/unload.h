// What the module gives back when it is unloaded while the process goes on.
#pragma once

void plReleaseOverflowStack();
void plReleaseThreadWords();
