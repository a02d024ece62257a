// The CodeBase connection component and the process-wide registry of
// databases: one engine context per database, reached through its binding.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/db/Connection.h"
#include "platform/rtl/StringList.h"
#include "xbase/ZQ1PtrCBDLL.h"

class TCB4Database;

// The base of every CB4 dataset: the side of a dataset that names and binds
// its database. The datasets themselves extend it.
class TCB4DataSet : public TComponent {
public:
  explicit TCB4DataSet(TComponent* owner) : TComponent(owner) {}
  ~TCB4DataSet() override;

  std::string DatabaseName() const;
  void SetDatabaseName(const std::string& value);
  TCB4Database* Database() const { return database_; }
  // Attaches the dataset to a database and detaches it from the previous one.
  virtual void SetDatabase(TCB4Database* database);
  virtual bool Active() const { return false; }
  virtual void Close() {}

private:
  TCB4Database* database_ = nullptr;
  std::string databaseName_;
};

using TCB4LoginEvent = std::function<void(TCB4Database* database, TStrings& loginParams)>;

class TCB4Database : public TCustomConnection {
public:
  explicit TCB4Database(TComponent* owner);
  ~TCB4Database() override;

  // Stores the binding and starts an engine context with the program's
  // settings; called once, right after construction.
  void InitEngine(TZQ1PtrCBDLL* binding);
  TZQ1PtrCBDLL* Binding() const { return binding_; }
  CbContext* Engine() const { return engine_; }

  bool ClientServer = false;
  bool LoginPrompt = true;
  TCB4LoginEvent OnLogin;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  const std::string& TablePath() const { return tablePath_; }
  void SetTablePath(const std::string& value);
  const std::string& IndexPath() const { return indexPath_; }
  void SetIndexPath(const std::string& value);
  TStringList& Params() { return *params_; }
  void SetParams(const TStrings& value);
  int LockAttempts() const;
  void SetLockAttempts(int value);
  uint16_t LockDelay() const;
  void SetLockDelay(uint16_t value);

  void Login(TStrings& loginParams);
  void CheckInactive();
  void CloseDataSets();
  // 1 "cdx", 2 "cgp" or "ntx", 3 "mdx"; 0 when the engine does not say.
  int IndexFormat();
  bool TransactionActive();

  void SetName(const std::string& name) override;

protected:
  bool GetConnected() override { return connected_; }
  void DoConnect() override;
  void DoDisconnect() override;

private:
  TZQ1PtrCBDLL* binding_ = nullptr;
  CbContext* engine_ = nullptr;
  bool connected_ = false;
  std::string databaseName_, tablePath_, indexPath_;
  std::unique_ptr<TStringList> params_;
  int indexFormat_ = 0;
};

// The registry (names compared without regard to case).
void RegisterCB4Database(TCB4Database* database, const std::string& name);
void UnregisterCB4Database(TCB4Database* database);
TCB4Database* DefaultCB4Database();
TCB4Database* FindCB4Database(TCB4DataSet* dataSet);

// Process-wide client/server state, set by the data-connection set-up.
extern bool CB4ClientServerMode;
extern TZQ1PtrCBDLL* CB4ClientServerBinding;
