/*
 * Ties datasets to databases and manages each database's connection. Databases are found by name
 * in a process-wide list behind a mutex; FindCB4Database looks a dataset's name up there, or takes
 * the default database for an empty name, and attaches the dataset. An attachment has two sides,
 * the dataset's pointer and the database's client list, and SetDatabase changes both together.
 * InitEngine has to run before a server connection can succeed, while a local connection only
 * checks directories. Disconnecting closes and detaches the datasets, which keep the database name
 * and can be resolved again.
 */
#include "xbase/CB4Tables.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"

bool CB4ClientServerMode = false;
TZQ1PtrCBDLL* CB4ClientServerBinding = nullptr;

namespace {

// One lock admits one holder, for lookups as for changes.
struct Registry {
  std::mutex lock;
  std::vector<std::pair<std::string, TCB4Database*>> entries;
  // Owned here, whereas entries holds plain pointers. It appears in entries only once it has been
  // given a name.
  std::unique_ptr<TCB4Database> defaultDatabase;
  bool alive = true;
  ~Registry();
  int Find(const std::string& name) const {
    for (size_t i = 0; i < entries.size(); ++i)
      if (SameText(entries[i].first, name)) return static_cast<int>(i);
    return -1;
  }
};

// Kept outside Registry so that it can still be read after the static registry has been destroyed.
bool registryGone = false;

Registry::~Registry() {
  // This comes before the flags change: a default database with a name calls UnregisterCB4Database
  // from its destructor and still needs the entries and the lock. Databases destroyed later are
  // turned away by registryGone.
  defaultDatabase.reset();
  alive = false;
  registryGone = true;
}

Registry& TheRegistry() {
  static Registry r;
  return r;
}

}  // namespace

void RegisterCB4Database(TCB4Database* database, const std::string& name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.Find(name) >= 0) throw EDatabaseError(Format("Duplicate database name '%s'", name.c_str()));
  r.entries.emplace_back(name, database);
}

void UnregisterCB4Database(TCB4Database* database) {
  if (registryGone) return;
  Registry& r = TheRegistry();
  if (!r.alive) return;
  std::lock_guard<std::mutex> g(r.lock);
  // The search uses the database's current name, so a rename must unregister before it stores the
  // new one. The pointer test keeps another database's entry under that name from being erased.
  int i = r.Find(database->DatabaseName());
  if (i >= 0 && r.entries[static_cast<size_t>(i)].second == database)
    r.entries.erase(r.entries.begin() + i);
}

TCB4Database* DefaultCB4Database() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.defaultDatabase) r.defaultDatabase = std::make_unique<TCB4Database>(nullptr);
  return r.defaultDatabase.get();
}

TCB4Database* FindCB4Database(TCB4DataSet* dataSet) {
  if (dataSet->Database()) return dataSet->Database();
  std::string name = dataSet->DatabaseName();
  if (name.empty()) {
    TCB4Database* d = DefaultCB4Database();
    dataSet->SetDatabase(d);
    return d;
  }
  TCB4Database* found = nullptr;
  {
    // The lock ends with this block, before SetDatabase raises dataset events. The mutex is not
    // recursive, so an event handler that came back to the registry under the lock would deadlock.
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    int i = r.Find(name);
    if (i < 0) throw EDatabaseError(Format("Unknown database name %s", name.c_str()));
    found = r.entries[static_cast<size_t>(i)].second;
  }
  dataSet->SetDatabase(found);
  return found;
}

// ---- TCB4DataSet -----------------------------------------------------------

TCB4DataSet::~TCB4DataSet() {
  if (database_) database_->UnRegisterClient(this);
}

int TCB4DataSet::TranslateOem(const char* Source, char* Dest, bool ToOem) {
  size_t n = std::strlen(Source);
  // A separate Dest needs n + 1 bytes: "abc" copies 3, adds the NUL and returns 3. In place, the
  // NUL is already there. The conversion then runs inside Dest, so Source stays unchanged unless
  // the buffers overlap.
  if (Dest != Source) {
    std::memmove(Dest, Source, n);
    Dest[n] = '\0';
  }
  if (ToOem) AnsiToOemBuff(Dest, n);
  else OemToAnsiBuff(Dest, n);
  return static_cast<int>(n);
}

// Does nothing unless the dataset is a TCB4Table with an open handle. Only negative results of
// d4top are checked as errors. If the last error is -70, a pending edit is cancelled and First
// positions the dataset instead; other errors go on to the caller.
void TCB4DataSet::PositionCursor() {
  auto* table = dynamic_cast<TCB4Table*>(this);
  if (!table || !table->Handle()) return;
  try {
    table->CheckCB4ErrorNegative(table->GetPtrCBDLL()->d4top(table->Handle()));
    Resync();
  } catch (const EDatabaseError&) {
    if (table->LastCB4Error() != -70) throw;
    if (State() != dsBrowse) Cancel();
    First();
  }
}

void TCB4DataSet::InternalHandleException() {
  // No application object here: the exception goes on to the caller.
}

std::string TCB4DataSet::DatabaseName() const {
  return database_ ? database_->DatabaseName() : databaseName_;
}

void TCB4DataSet::SetDatabaseName(const std::string& value) {
  // A different name only detaches here; the database with the new name is attached later, through
  // FindCB4Database. A change of case alone keeps the attachment.
  if (database_ && !SameText(database_->DatabaseName(), value)) SetDatabase(nullptr);
  databaseName_ = value;
}

void TCB4DataSet::SetDatabase(TCB4Database* database) {
  if (database_ == database) return;
  // Detaching with null is allowed in every state, which closing and destruction rely on.
  // Attaching is also allowed in dsOpening, so a database can be resolved while the dataset opens.
  if (database && State() != dsInactive && State() != dsOpening)
    DatabaseError("Cannot perform this operation on an open database", this);
  if (database_) database_->UnRegisterClient(this);
  database_ = database;
  if (database_) {
    database_->RegisterClient(this);
    databaseName_ = database_->DatabaseName();
  }
  // Index definitions read through another database are out of date.
  if (!HasState(csDestroying)) DataEvent(dePropertyChange, 0);
}

// ---- TCB4Database ----------------------------------------------------------

TCB4Database::TCB4Database(TComponent* owner)
    : TCustomConnection(owner), params_(std::make_unique<TStringList>()) {
  // Params change only while the database is closed.
  params_->OnChanging = [this](TObject*) { CheckInactive(); };
}

TCB4Database::~TCB4Database() {
  // Leaves the registry first, so that no lookup by name can return a database already being torn
  // down.
  if (!databaseName_.empty()) UnregisterCB4Database(this);
  if (connected_) {
    connected_ = false;
    CloseDataSets();
  }
  // Datasets still attached must not reach a database that is gone.
  while (DataSetCount() > 0) {
    auto* ds = static_cast<TCB4DataSet*>(DataSets(DataSetCount() - 1));
    ds->SetDatabase(nullptr);
  }
  // The engine context goes last, after the datasets that work through it have been closed or
  // detached.
  if (binding_ && engine_) binding_->code4initUndo(engine_);
  params_->OnChanging = nullptr;
}

void TCB4Database::InitEngine(TZQ1PtrCBDLL* binding) {
  // A second call would overwrite engine_ without code4initUndo for the first context. A null
  // binding and a failed start raise the same exception.
  binding_ = binding;
  engine_ = binding ? binding->code4initP() : nullptr;
  if (!engine_) throw EDatabaseError("An error occurred while attempting to initialize CodeBase");
  binding->code4errExpr(engine_, 0);
  binding->code4unlockAutoSetCB(engine_, 0);
  binding->code4singleOpen(engine_, 0);
  binding->code4log(engine_, 0);
  binding->code4logOpenOff(engine_);
  binding->code4errOff(engine_, 1);
}

void TCB4Database::DoConnect() {
  connected_ = false;
  // The process-wide mode applies only to a database that uses the very binding recorded for it;
  // one with another binding stays local unless its own ClientServer is set.
  bool server = ClientServer || (CB4ClientServerMode && binding_ != nullptr &&
                                 binding_ == CB4ClientServerBinding);
  if (server) {
    std::string password;
    if (LoginPrompt) {
      TStringList login;
      login.SetValue("USER NAME", params_->Values("USER NAME"));
      Login(login);
      password = login.Values("PASSWORD");
      // The handler is taken off for this one write, because CheckInactive would refuse it if an
      // attached dataset were active. Only the user name is stored back; the prompted password
      // stays in local variables.
      params_->OnChanging = nullptr;
      params_->SetValue("USER NAME", login.Values("USER NAME"));
      params_->OnChanging = [this](TObject*) { CheckInactive(); };
    } else {
      password = params_->Values("PASSWORD");
    }
    std::string host = params_->Values("SERVER NAME");
    if (host.empty()) host = "localhost";
    std::string port = params_->Values("PROCESS ID");
    if (port.empty()) port = "23165";
    std::string user = params_->Values("USER NAME");
    // Without an engine the method returns with connected_ still false and raises nothing, just as
    // for a refused connection.
    if (!binding_ || !engine_) return;
    int rc = binding_->code4connect(engine_, host.c_str(), port.c_str(), user.c_str(), password.c_str(),
                                    "ZQ7CB05.DLL");
    // A refused connection is no exception: the callers test Connected.
    if (rc == 0 || rc == 150) connected_ = true;
    return;
  }
  // A local connection makes no engine call. An empty path passes; a path that is set must exist,
  // or the exception leaves connected_ false.
  if (!tablePath_.empty() && !DirectoryExists(tablePath_))
    throw EDatabaseError(Format("Invalid database path %s", tablePath_.c_str()));
  if (!indexPath_.empty() && !DirectoryExists(indexPath_))
    throw EDatabaseError(Format("Invalid database path %s", indexPath_.c_str()));
  connected_ = true;
}

void TCB4Database::DoDisconnect() {
  connected_ = false;
  CloseDataSets();
}

void TCB4Database::Login(TStrings& loginParams) {
  if (OnLogin) {
    OnLogin(this, loginParams);
    return;
  }
  // No login dialog is installed: a login that would need one fails.
  throw EDatabaseError(Format("Cannot connect to database '%s'", databaseName_.c_str()));
}

void TCB4Database::CheckInactive() {
  // In the designer the database is closed instead of the change being refused, so callers
  // continue with an inactive database.
  if (HasState(csDesigning)) {
    Close();
    return;
  }
  bool active = connected_;
  for (int i = 0; i < DataSetCount() && !active; ++i)
    active = static_cast<TCB4DataSet*>(DataSets(i))->Active();
  if (active) throw EDatabaseError("Cannot perform this operation on an open database");
}

void TCB4Database::CloseDataSets() {
  // SetDatabase(nullptr) removes the dataset from the client list, and that is what ends the loop.
  // Close comes first, while the dataset still has its database.
  while (DataSetCount() > 0) {
    auto* ds = static_cast<TCB4DataSet*>(DataSets(DataSetCount() - 1));
    ds->Close();
    ds->SetDatabase(nullptr);
  }
}

int TCB4Database::IndexFormat() {
  // Only a recognised extension is cached; after 0 the engine is asked again on the next call.
  // Case is ignored, so "NTX" gives 2.
  if (indexFormat_ == 0 && binding_ && engine_) {
    const char* ext = binding_->code4indexExtension(engine_);
    std::string e = ext ? ext : "";
    if (SameText(e, "cdx")) indexFormat_ = 1;
    else if (SameText(e, "cgp") || SameText(e, "ntx")) indexFormat_ = 2;
    else if (SameText(e, "mdx")) indexFormat_ = 3;
  }
  return indexFormat_;
}

bool TCB4Database::TransactionActive() {
  return binding_ && engine_ && binding_->code4tranStatusCB(engine_) == 120;
}

void TCB4Database::SetDatabaseName(const std::string& value) {
  std::string name = Trim(value);
  if (name.empty()) throw EDatabaseError(Format("Invalid database name '%s'", value.c_str()));
  // Going from "Main" to "MAIN" keeps the existing entry, since lookups ignore case; registering
  // again would fail as a duplicate.
  if (!SameText(name, databaseName_)) {
    if (!databaseName_.empty()) UnregisterCB4Database(this);
    RegisterCB4Database(this, name);
  }
  // Stored before the loop: each dataset compares its new name with this one, and would detach
  // itself, shortening the list being walked, if the old name were still here.
  databaseName_ = name;
  for (int i = 0; i < DataSetCount(); ++i)
    static_cast<TCB4DataSet*>(DataSets(i))->SetDatabaseName(name);
}

void TCB4Database::SetTablePath(const std::string& value) {
  // Throws before anything changes if the database is in use. Datasets that are attached but
  // closed are then detached, and find the database again by name.
  CheckInactive();
  CloseDataSets();
  tablePath_ = value;
}

void TCB4Database::SetIndexPath(const std::string& value) {
  CheckInactive();
  CloseDataSets();
  indexPath_ = value;
}

void TCB4Database::SetParams(const TStrings& value) {
  CheckInactive();
  params_->Assign(value);
}

int TCB4Database::LockAttempts() const {
  // The same engine call reads and writes; -5 in place of a value asks for the current setting.
  // Without an engine the result is 0.
  return binding_ && engine_ ? binding_->code4lockAttempts(engine_, -5) : 0;
}
void TCB4Database::SetLockAttempts(int value) {
  if (binding_ && engine_) binding_->code4lockAttempts(engine_, value);
}
uint16_t TCB4Database::LockDelay() const {
  return binding_ && engine_ ? static_cast<uint16_t>(binding_->code4lockDelay(engine_, -5)) : 0;
}
void TCB4Database::SetLockDelay(uint16_t value) {
  if (binding_ && engine_) binding_->code4lockDelay(engine_, value);
}

void TCB4Database::SetName(const std::string& name) {
  std::string old = Name();
  TComponent::SetName(name);
  // The names stay linked only while they are identical: a database name chosen separately is
  // kept, and naming a component that had no name sets no database name.
  if (HasState(csLoading) || old != databaseName_ || old.empty() || Trim(name).empty()) return;
  // The database name follows the component's name; a taken name gets a number.
  std::string want = name;
  // If "Main" is taken, "Main1" is tried, then "Main2", until SetDatabaseName accepts one.
  for (int n = 1;; ++n) {
    try {
      SetDatabaseName(want);
      return;
    } catch (const EDatabaseError&) {
      want = name + std::to_string(n);
    }
  }
}
