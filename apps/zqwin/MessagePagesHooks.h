// A message's text pages for the correspondence's printing come from the
// rich-text windows' layout: installed here, where both are known.
#pragma once

void InstallMessagePagesHooks();
