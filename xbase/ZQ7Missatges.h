// xbase/ZQ7Missatges.h: once the windows are there, the messages of the data
// layer (data connections, reindexing, tables) are shown in the framework's
// message boxes instead of taking their unattended default answers.
#pragma once

// Points DataConnectionHooks.MessageBox, ReindexServices.MessageBox and
// ZQ7TaulaServices.ShowMessage at ShowMessageBox. Kinds and buttons keep
// their values (the data layer numbers them as the message boxes do).
void RouteDataLayerMessages();
