// The connection protocol: events and clients told in the class library's order.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/Connection.h"

namespace {

// The flag on is the whole connection state: DoConnect sets it and GetConnected reports it, which
// is how the second Open finds the connection already up.
class Probe : public TCustomConnection {
 public:
  explicit Probe(std::string* log) : TCustomConnection(nullptr), log_(log) {}
  bool on = false;

 protected:
  bool GetConnected() override { return on; }
  void DoConnect() override { *log_ += "connect;"; on = true; }
  void DoDisconnect() override { *log_ += "disconnect;"; on = false; }

 private:
  std::string* log_;
};

TEST(Connection, OpenAndCloseRunEventsAndClientsInOrder) {
  std::string log;
  Probe p(&log);
  p.BeforeConnect = [&](TObject*) { log += "before;"; };
  p.AfterConnect = [&](TObject*) { log += "after;"; };
  p.BeforeDisconnect = [&](TObject*) { log += "beforeD;"; };
  p.AfterDisconnect = [&](TObject*) { log += "afterD;"; };
  TObject client;
  p.RegisterClient(&client, [&](TObject*, bool c) { log += c ? "told+;" : "told-;"; });
  p.Open();
  p.Open();  // already open: nothing happens
  p.Close();
  // Clients hear of an opening after DoConnect and of a closing before DoDisconnect, so both times
  // they are told while the connection is up.
  EXPECT_EQ(log, "before;connect;told+;after;beforeD;told-;disconnect;afterD;");
  EXPECT_EQ(p.DataSetCount(), 1);
  p.UnRegisterClient(&client);
  EXPECT_EQ(p.DataSetCount(), 0);
}

}  // namespace
