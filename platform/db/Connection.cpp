/*
 * Runs the connect and disconnect protocol around the virtual DoConnect and DoDisconnect and keeps
 * the list of attached clients. Open and Close both end in SetConnected, which does nothing while
 * the component loads or when the state already matches. The client list feeds both the event
 * broadcast and the dataset count.
 */
#include "platform/db/Connection.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

TCustomConnection::TCustomConnection(TComponent* owner) : TComponent(owner) {}

TCustomConnection::~TCustomConnection() = default;

void TCustomConnection::SetConnected(bool value) {
  if (HasState(csLoading)) return;
  if (value == GetConnected()) return;
  if (value) {
    if (BeforeConnect) BeforeConnect(this);
    DoConnect();
    SendConnectEvent(true);
    if (AfterConnect) AfterConnect(this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(this);
    // Clients are told before DoDisconnect, while the connection is still up; on connecting they
    // are told after DoConnect.
    SendConnectEvent(false);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(this);
  }
}

void TCustomConnection::RegisterClient(TObject* client, TConnectChangeEvent event, bool isDataSet) {
  clients_.push_back(Client{client, std::move(event), isDataSet});
}

void TCustomConnection::UnRegisterClient(TObject* client) {
  auto it = std::find_if(clients_.begin(), clients_.end(),
                         [client](const Client& c) { return c.object == client; });
  // Removes one registration; a client registered twice stays in the list once.
  if (it != clients_.end()) clients_.erase(it);
}

int TCustomConnection::DataSetCount() const {
  return static_cast<int>(std::count_if(clients_.begin(), clients_.end(),
                                        [](const Client& c) { return c.isDataSet; }));
}

TObject* TCustomConnection::DataSets(int index) const {
  // n counts datasets alone: with dataset, other, dataset, index 1 gives the third client.
  int n = 0;
  for (const auto& c : clients_)
    if (c.isDataSet && n++ == index) return c.object;
  throw EListError(Format("List index out of bounds (%d)", index));
}

void TCustomConnection::SendConnectEvent(bool connecting) {
  // A copy: a client may leave while it is told.
  auto clients = clients_;
  for (const auto& c : clients)
    if (c.event) c.event(this, connecting);
}
