-- Players, their runs and the boards their verified runs reach.

CREATE TABLE players (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  -- SHA-256 of the player's secret; the secret itself is never stored.
  secret_hash bytea NOT NULL UNIQUE,
  name text CHECK (char_length(name) BETWEEN 1 AND 20),
  created timestamptz NOT NULL DEFAULT now()
);

-- One client-named recording. seq is the order runs arrived in, which is the order a
-- player's chain is read in.
CREATE TABLE runs (
  seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  player_id bigint NOT NULL REFERENCES players,
  client_id text NOT NULL,
  replay bytea NOT NULL,
  replay_sha256 bytea NOT NULL,
  claims jsonb NOT NULL,
  start_digest bytea NOT NULL,
  fresh boolean NOT NULL,
  status text NOT NULL DEFAULT 'pending'
    CHECK (status IN ('pending', 'verified', 'unverified', 'rejected')),
  reason text,
  end_digest bytea,
  reached jsonb,
  lease_until timestamptz,
  lease_owner text,
  attempts int NOT NULL DEFAULT 0,
  received timestamptz NOT NULL DEFAULT now(),
  checked timestamptz,
  UNIQUE (player_id, client_id)
);
CREATE INDEX runs_pending ON runs (seq) WHERE status = 'pending';
CREATE INDEX runs_player ON runs (player_id, seq);

-- A player's best verified score on each board; ranks come from its index.
CREATE TABLE best (
  leaderboard text NOT NULL,
  player_id bigint NOT NULL REFERENCES players,
  score bigint NOT NULL,
  run_seq bigint NOT NULL REFERENCES runs,
  achieved timestamptz NOT NULL,
  PRIMARY KEY (leaderboard, player_id)
);
CREATE INDEX best_rank ON best (leaderboard, score DESC, achieved, player_id);

CREATE TABLE achievements (
  player_id bigint NOT NULL REFERENCES players,
  achievement text NOT NULL,
  run_seq bigint NOT NULL REFERENCES runs,
  achieved timestamptz NOT NULL,
  PRIMARY KEY (player_id, achievement)
);

-- How many players each board holds, kept as they join it, so that a read needs no count.
CREATE TABLE boards (
  leaderboard text PRIMARY KEY,
  players bigint NOT NULL
);
