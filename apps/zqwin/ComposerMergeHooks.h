// The meeting point of the correspondence merge and the composer: the merge
// hands each recipient's message to the composer's sending and opens the
// composer on its pages; the composer's serial sending merges a body's
// fields with each recipient record.
#pragma once

void InstallComposerMergeHooks();
