#include "server/db.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace vexil::server {

long long Rows::affected() const {
  const char* n = PQcmdTuples(r_.get());
  return *n ? std::stoll(n) : 0;
}

Conn::~Conn() {
  if (c_) pool_->give(c_);
}

Rows Conn::exec(std::string_view sql, const std::vector<Param>& params, bool binaryResult) {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const Param& p : params) {
    values.push_back(p.null ? nullptr : p.value.data());
    lengths.push_back(static_cast<int>(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  const std::string text(sql);
  PGresult* r = PQexecParams(c_, text.c_str(), static_cast<int>(params.size()), nullptr,
                             values.data(), lengths.data(), formats.data(), binaryResult ? 1 : 0);
  Rows rows(r);
  const ExecStatusType s = PQresultStatus(r);
  if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return rows;
  if (PQstatus(c_) != CONNECTION_OK) throw DbUnavailable("the database connection dropped");
  const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  const std::string code = state ? state : "";
  // Class 08 is the connection, 57P is the server going down, 40001 a serialization retry.
  if (code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0 || code == "40001")
    throw DbUnavailable("the database is going down (" + code + ")");
  throw DbError(std::string(code) + " " + PQresultErrorMessage(r));
}

void Conn::script(const std::string& sql) {
  // Several statements of our own file: the simple protocol, which takes no parameters.
  PGresult* r = PQexec(c_, sql.c_str());
  Rows rows(r);
  if (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) return;
  if (PQstatus(c_) != CONNECTION_OK) throw DbUnavailable("the database connection dropped");
  throw DbError(PQresultErrorMessage(r));
}

Tx::~Tx() {
  if (done_) return;
  try {
    c_.exec("ROLLBACK");
  } catch (const std::exception&) {
    // A dropped connection has rolled back already.
  }
}

Pool::Pool(std::string url, int size) : url_(std::move(url)), left_(size) {}

Pool::~Pool() {
  for (PGconn* c : idle_) PQfinish(c);
}

Conn Pool::take() {
  std::unique_lock lock(m_);
  if (!freed_.wait_for(lock, std::chrono::seconds(5), [&] { return !idle_.empty() || left_ > 0; }))
    throw DbUnavailable("every database connection is busy");
  PGconn* c = nullptr;
  if (!idle_.empty()) {
    c = idle_.back();
    idle_.pop_back();
  } else {
    --left_;
  }
  lock.unlock();
  bool made = false;
  if (c && PQstatus(c) != CONNECTION_OK) {
    PQreset(c);
    made = true;
  }
  if (!c) {
    c = PQconnectdb(url_.c_str());
    made = true;
  }
  if (made && c && PQstatus(c) == CONNECTION_OK) {
    // The server's notices (a migration's "already exists") are no news to anyone.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    // A statement stuck behind a lock gives up rather than holding a request forever.
    PQclear(PQexec(c, "SET statement_timeout = '15s'"));
  }
  if (!c || PQstatus(c) != CONNECTION_OK) {
    // Kept for the next try: PQreset makes it again from the same parameters.
    if (c) give(c);
    throw DbUnavailable("cannot connect to the database");
  }
  Conn conn(*this, c);
  return conn;
}

void Pool::give(PGconn* c) {
  // A connection left inside a transaction by a failed request is of no use to the next one.
  if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) != PQTRANS_IDLE) {
    PGresult* r = PQexec(c, "ROLLBACK");
    PQclear(r);
  }
  {
    std::lock_guard lock(m_);
    idle_.push_back(c);
  }
  freed_.notify_one();
}

void migrate(Pool& pool, const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".sql") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  Conn c = pool.take();
  c.exec("SELECT pg_advisory_lock(7061)");
  try {
    c.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version int PRIMARY KEY,"
        " name text NOT NULL, applied timestamptz NOT NULL DEFAULT now())");
    for (const auto& f : files) {
      const std::string name = f.filename().string();
      const int version = std::stoi(name);
      if (c.exec("SELECT 1 FROM schema_migrations WHERE version = $1", {Param(version)}).size())
        continue;
      std::ifstream in(f);
      std::stringstream sql;
      sql << in.rdbuf();
      Tx tx(c);
      c.script(sql.str());
      c.exec("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)",
             {Param(version), Param(name)});
      tx.commit();
      std::cerr << "vexil-server: applied migration " << name << "\n";
    }
  } catch (...) {
    c.exec("SELECT pg_advisory_unlock(7061)");
    throw;
  }
  c.exec("SELECT pg_advisory_unlock(7061)");
}

}  // namespace vexil::server
