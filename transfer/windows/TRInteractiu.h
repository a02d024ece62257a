// transfer/TRInteractiu.h: the interactive run of the transfer program, for
// the program's main block (which sees no window classes).
#pragma once

// Starts the window layer, makes the hidden main window and runs the company
// choice and the transfers until the user leaves.
void RunInteractiveTransferProgram(int argc, char** argv);
