#!/bin/sh
# A learner's compiler that leaves a sleeper behind in a session of its own,
# out of reach of its process group:
#   escaping_compiler.sh COMPILER SECONDS [hang]
# The sleeper sleeps SECONDS (a test gives a fraction no other process has,
# and finds the sleeper by it); then COMPILER compiles, or with "hang" the
# compiler never ends.
setsid sleep "$2" </dev/null >/dev/null 2>&1 &
if [ "$3" = hang ]; then
    exec sleep 600
fi
exec "$1"
