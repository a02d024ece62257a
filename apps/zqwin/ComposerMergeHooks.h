// The meeting point of the correspondence merge and the composer: the merge
// hands each recipient's message to the composer's sending and opens the
// composer on its pages; the composer's serial sending merges a body's
// fields with each recipient record.
#pragma once

void InstallComposerMergeHooks();

// The composer's windows that live elsewhere: the recipient lookup over the
// company's recipients tables, its body as the document editor's rich text
// (pictures, tables, links) and the spelling check of that body.
void InstallComposerWindowHooks();
