// What a unit that prints through the listing runner sets up first.
#pragma once

// The program listing library beside the programs, copied into the program
// folder when it has none (as the installation would put it there).
void InstallShippedListings();
