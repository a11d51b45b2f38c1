// Placeholder until the first codec source lands; remove it then.
