// The precompiled header of every server library is built with this file.
