// The layers that stand in for what this machine lacks; see the folder's headers.
