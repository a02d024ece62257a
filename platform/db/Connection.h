// The class library's connection component: keeps the clients (datasets)
// attached to it and runs the connect protocol with its events.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

using TConnectionNotifyEvent = std::function<void(TObject* sender)>;
// Told to a client when its connection opens (true) or closes (false).
using TConnectChangeEvent = std::function<void(TObject* sender, bool connecting)>;

class TCustomConnection : public TComponent {
public:
  explicit TCustomConnection(TComponent* owner);
  ~TCustomConnection() override;

  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  bool Connected() { return GetConnected(); }
  void SetConnected(bool value);

  // Clients attached to the connection; datasets among them are counted in
  // DataSetCount / DataSets.
  void RegisterClient(TObject* client, TConnectChangeEvent event = nullptr, bool isDataSet = true);
  void UnRegisterClient(TObject* client);
  int DataSetCount() const;
  TObject* DataSets(int index) const;

  TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

protected:
  virtual bool GetConnected() { return false; }
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  // Tells every client with an event that the connection opened or closed.
  void SendConnectEvent(bool connecting);

private:
  struct Client {
    TObject* object;
    TConnectChangeEvent event;
    bool isDataSet;
  };
  std::vector<Client> clients_;
};
