// The look at one message before it goes to the outbox: who gets it, its
// subject, its text and what travels with it; End sends it on, exit drops it.
#pragma once

struct TSpoolPreviewRequest;

// 5 when the person confirmed the sending, 4 when he left.
int ShowOutboxSendPreview(const TSpoolPreviewRequest& Request);
// Makes it the composer's preview (once; another installed one is kept).
void InstallOutboxSendPreview();
