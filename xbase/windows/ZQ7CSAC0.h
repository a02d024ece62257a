// The data-server windows: "Conexión Cliente/Servidor" names the computer
// that runs the data server; "Activación Cliente/Servidor" lists the
// computers of the network and tries them one after the other.
#pragma once

#include <string>
#include <vector>

#include "core/windows/ZQ7TRAR.h"

class TZQ7Edit;
class TCustomTreeView;
class TZQ7BotoKvLlarg;

class TZQ7CSACT0F : public TTZQ7TRAR {
public:
    explicit TZQ7CSACT0F(TComponent* Owner);
    TZQ7Edit* NombreServidor;
    TZQ7BotoKvLlarg* BotoDETECCION;
    bool Connected = false;
    bool CopySharedFiles = true;
    void AceptarClick();
    void ZQ7BotoF3Click();
    void BotoDETECCIONClick();
};

class TZQ7CSACBF : public TTZQ7TRAR {
public:
    explicit TZQ7CSACBF(TComponent* Owner);
    TCustomTreeView* TreeOrdinadors;
    bool ServerFound = false;
    // The computers of the network (the daemon's list when one answers, else
    // this machine alone), as the tree shows them.
    void Browse();
    void ZQ7BotoF3Click();
    void AceptarClick();
    std::string SelectedName() const;
};

// The computers the network announces: host names from avahi-browse; empty
// when no daemon answers.
std::vector<std::string> NetworkComputers();

// The connection window, modal: true when a server was connected and recorded.
bool ShowDataServerConnectionWindow();
// The selection window alone, modal: the chosen computer's name, or empty.
std::string ShowDataServerSelectionWindow();
