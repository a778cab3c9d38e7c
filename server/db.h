// PostgreSQL through libpq: a pool of connections that come back by themselves after the
// database restarts, and statements that only ever take their values as parameters.
#pragma once

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::server {

// The database cannot be reached or dropped the connection: the request may be tried again.
struct DbUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A statement failed for another reason; its text stays in the server's log.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One value of a statement: text, bytes, or null.
struct Param {
  Param() : null(true) {}
  Param(std::string v) : value(std::move(v)) {}
  Param(const char* v) : value(v) {}
  Param(long long v) : value(std::to_string(v)) {}
  static Param bytes(std::string v) {
    Param p(std::move(v));
    p.binary = true;
    return p;
  }
  std::string value;
  bool binary = false;
  bool null = false;
};

// A statement's rows, in text form unless asked for bytes.
class Rows {
 public:
  explicit Rows(PGresult* r) : r_(r, PQclear) {}
  int size() const { return PQntuples(r_.get()); }
  bool null(int row, int col) const { return PQgetisnull(r_.get(), row, col); }
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r_.get(), row, col), PQgetlength(r_.get(), row, col));
  }
  long long number(int row, int col) const { return std::stoll(text(row, col)); }
  long long affected() const;

 private:
  std::shared_ptr<PGresult> r_;
};

class Pool;

// A connection taken from the pool for one request or one job; goes back when dropped.
class Conn {
 public:
  Conn(Pool& pool, PGconn* c) : pool_(&pool), c_(c) {}
  Conn(Conn&& o) noexcept : pool_(o.pool_), c_(o.c_) { o.c_ = nullptr; }
  Conn(const Conn&) = delete;
  ~Conn();
  Rows exec(std::string_view sql, const std::vector<Param>& params = {}, bool binaryResult = false);
  // A migration's statements, which carry no values.
  void script(const std::string& sql);

 private:
  Pool* pool_;
  PGconn* c_;
};

// A transaction that rolls back unless committed; commit() throws unless the commit landed.
class Tx {
 public:
  explicit Tx(Conn& c) : c_(c) { c_.exec("BEGIN"); }
  ~Tx();
  void commit() {
    c_.exec("COMMIT");
    done_ = true;
  }

 private:
  Conn& c_;
  bool done_ = false;
};

class Pool {
 public:
  Pool(std::string url, int size);
  ~Pool();
  // A connection, made or remade as needed; throws DbUnavailable when none can be had.
  Conn take();

 private:
  friend class Conn;
  void give(PGconn* c);
  std::string url_;
  std::mutex m_;
  std::condition_variable freed_;
  std::vector<PGconn*> idle_;
  int left_;  // connections that may still be made
};

// Applies the numbered migrations of `folder` not applied yet, each in a transaction of its
// own, under an advisory lock so that processes starting together apply each once.
void migrate(Pool& pool, const std::string& folder);

}  // namespace vexil::server
