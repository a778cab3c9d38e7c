#!/usr/bin/env bash
# Writes the manual page from the game's own --help text, so the two never disagree:
#   manpage.sh BINARY VERSION OUT
set -euo pipefail
binary=$1 version=$2 out=$3
help=$("$binary" --help)
# The help text is set as it stands; a leading dot or backslash would read as roff.
escaped=$(printf '%s\n' "$help" | sed -e 's/\\/\\e/g' -e 's/^\([.'"'"']\)/\\\&\1/')
cat >"$out" <<PAGE
.TH VEXIL 6 "" "Vexil $version" "Games"
.SH NAME
vexil \- a portrait arcade game: drag the ball, dodge what flies across the field
.SH SYNOPSIS
.B vexil
[\fIOPTIONS\fR]
.br
.B vexil \-\-headless \-\-script
\fIFILE\fR [\fIOPTIONS\fR]
.br
.B vexil \-\-replay
\fIFILE\fR [\fB\-\-window\fR]
.SH DESCRIPTION
Drag the ball around the field with the mouse while crates, triangles and pentagons fly
across it; double click to teleport. Tokens buy upgrades in the store.
.PP
Without options the game opens its window. Every run in the window is recorded as a replay
in the data folder (the last few are kept); \fB\-\-replay\fR plays one again.
.SH OPTIONS AND KEYS
The text of \fBvexil \-\-help\fR:
.PP
.nf
$escaped
.fi
.SH ENVIRONMENT
.TP
.B VEXIL_DATA_DIR
The folder of the game's art, sound and fonts, instead of \fI../share/vexil\fR beside the
binary's folder.
.SH FILES
.TP
.I ~/.local/share/Tavrilon/Vexil/
The saves, the settings and the replays (\fIreplays/\fR) of the player.
.SH EXIT STATUS
0 on success, 1 when the game cannot start, 2 for a bad command line, script or replay, 70
when a fault of the game ended it (said on standard error, after the saves were written).
PAGE
