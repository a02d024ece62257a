/*
 * Prepares two older payroll companies, 81 and 82, and a server that has neither of them yet, for
 * tests that drive the transfer windows. SetUp writes the data, creates the driver and drops
 * leftovers; Prepare then points a run at that driver, so it must come after SetUp, and the run
 * must not be used after TearDown frees the driver. Exists, Create and Drop address the same
 * databases as each other, with the year fixed at 2018.
 */
#include "TRInteractiuScratch.h"

#include "TRRunFixture.h"
#include "tests/transfer/vldata/VLDataGen.h"
#include "transfer/TRMAIN.h"
#include "transfer/TRTRARF.h"

using namespace trrun;

namespace {
// These tests' own database names: MariaDB prefix and Firebird drive.
constexpr const char* kMyPrefix = "ZQI";
constexpr const char* kDrive = "I";
}  // namespace

struct TInteractiveScratch::Impl : ScratchFixture {
    int code = 0;
    std::unique_ptr<tZQ8BD_Driver> driver;
    std::string Text() const { return code == 0 ? FbDriverConnectionText() : MyDriverConnectionText(kMyPrefix); }
    // Firebird databases are kept apart by the drive, MariaDB ones by the prefix in the connection
    // text.
    std::string Drive() const { return code == 0 ? kDrive : "C"; }
};

TInteractiveScratch::TInteractiveScratch(int EngineCode) : impl_(std::make_unique<Impl>()) { impl_->code = EngineCode; }
// Defined here, where Impl is complete, as the unique_ptr needs to delete it.
TInteractiveScratch::~TInteractiveScratch() = default;

bool TInteractiveScratch::Ready() const { return PythonDbfAvailable() && EngineReady(impl_->code); }

void TInteractiveScratch::SetUp() {
    auto& i = *impl_;
    i.SetUpScratch();
    ZQ7GLOB->Idioma->LoadLanguage("TR", false, 1);
    // the common data of the root count as moved: these tests are about the windows
    i.MarkCommonDataMoved();
    InstallPayrollHooks();
    if (i.code == 0) fs::create_directories(FbEnv("ZQ_FB_DIR") + "/" + kDrive + "/ZQROW/DATOS/DUP");
    i.driver = CreateZQ8Driver(static_cast<uint8_t>(i.code));
    for (const char* c : {"81", "82"}) {
        TVLDataOptions o;
        o.Folder = i.root_ + "/D/DATOS";
        o.Company = c;
        WriteVLDataFolder(o);
        // An interrupted earlier run may have left the database behind.
        Drop(c);
    }
}

void TInteractiveScratch::TearDown() {
    // Without a driver SetUp did not get far enough to create databases.
    if (impl_->driver)
        for (const char* c : {"81", "82"}) Drop(c);
    impl_->driver.reset();
    impl_->TearDownScratch();
}

std::string TInteractiveScratch::DataFolder() const { return impl_->root_ + "/D/DATOS"; }

void TInteractiveScratch::Prepare(TTRTRARF& Run) const {
    Run.Driver = impl_->driver.get();
    Run.ConnectionText = impl_->Text();
    Run.DriveLetter = impl_->Drive();
}

bool TInteractiveScratch::Exists(const std::string& Company, int64_t* Workers) {
    TSqlConnection conn;
    impl_->driver->ConnectCompanyDatabase(impl_->Text(), "VL", "2018", Company, impl_->Drive(), conn);
    if (!conn.Connected()) return false;
    // Workers is written only when the database opened; otherwise the caller's value stays.
    if (Workers) *Workers = EngineDatabases::Scalar(conn, "SELECT COUNT(*) FROM VLEMP");
    return true;
}

bool TInteractiveScratch::Create(const std::string& Company) {
    TSqlConnection conn;
    return impl_->driver->CreateCompanyDatabase(impl_->Text(), "VL", "2018", Company, impl_->Drive(), conn);
}

void TInteractiveScratch::Drop(const std::string& Company) {
    impl_->driver->DropCompanyDatabase(impl_->Text(), "VL", "2018", Company, impl_->Drive());
}
