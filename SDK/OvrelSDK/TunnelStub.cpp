// The tunnel client is linked in (ovrel_p2p); nothing stands in for it any more.
